/*
 * Runs the reading and writing of global.txt against real files in a temporary game folder. The
 * fixture resets the process-wide settings and sends stderr to a log file inside that folder. A
 * test writes its files, makes the folder current, mounts Media and Storage, and then calls
 * readSettings or writeSettings. Afterwards it looks at the world, at the bytes on disk and at the
 * lines added to the log.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/Application_win.h"
#include "engine/device/Device_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "game/input/Actions.h"
#include "game/pool/World.h"
#include "game/world/Settings.h"
#include "game/world/Settings_win.h"
#include "game/world/WorldEffects_win.h"

namespace Tk3D {
namespace {

using Testing::CurrentDirectory;
using Testing::readWholeFile;
using Testing::TempTree;

// A game folder with Media and Storage mounted, and the error log sent to a file of its own.
class SettingsFileTest : public testing::Test {
protected:
    // The action map and the application settings outlive a test, so they are put back to defaults
    // before each one. The log must be opened after the tree exists, because it lies inside it.
    void SetUp() override
    {
        actionMapState() = CActionMapState();
        application().settings = AppSettings();
        tree.makeFolder("Storage");
        tree.makeFolder("Media");
        log = tree / "errorlog.txt";
        ASSERT_NE(std::freopen(log.c_str(), "a", stderr), nullptr);
    }
    // Pointing stderr at NUL closes the log file, which Windows could otherwise refuse to delete
    // with the folder. The read-only attribute is cleared for the same reason, in case a test
    // ended before undoing it. Where there is no such file the call fails and its result is not
    // needed.
    void TearDown() override
    {
        std::freopen("NUL", "a", stderr);
        resetResourceSearch();
        JWorld::releaseInstance();
        SetFileAttributesA((tree / "Storage\\global.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // The names are relative, so the current directory must be the tree before this is called.
    // Media is mounted ahead of Storage, and the tests expect its global.txt to be the one read
    // when both folders have one.
    void mount()
    {
        resetResourceSearch();
        mountResources("Media");
        mountResources("Storage");
    }
    std::string logText() const
    {
        // Lines may still sit in the stream's buffer, and the file is read by name, so they have
        // to be flushed first.
        std::fflush(stderr);
        return readWholeFile(log);
    }

    TempTree tree;
    std::string log;
    JPtr<JWorld> world = makeJ<JWorld>();
};

TEST_F(SettingsFileTest, TheFileOfMediaIsReadAndTheOneOfStorageWritten)
{
    // The two files set different keys, so the result shows which one was read: InvertY comes from
    // Media, and DebugStats would be true only through Storage. Sensitivity 7 is clamped to 1.
    tree.write("Media\\global.txt", "Game { InvertY true Sensitivity 7 }\nTk3D { Video { Windowed true } }");
    tree.write("Storage\\global.txt", "Game { DebugStats true }");
    CurrentDirectory here(tree.path());
    mount();
    readSettings(*world);
    EXPECT_TRUE(world->invertY);
    EXPECT_FALSE(world->debugStats);
    EXPECT_EQ(world->sensitivity, 1.0f);
    EXPECT_EQ(application().settings.windowed, 1u);

    ASSERT_TRUE(writeSettings(*world));
    // The bytes of the settings text (their layout is the portable test's), unchanged on disk.
    const TextureSettings& engine = textureSettings();
    const std::string expected = formatSettings(*world, actionMapState(), application().settings,
                                                EngineTextureConfig{engine.autoGenMipMaps, engine.compression,
                                                                    engine.resDegradation});
    const std::string written = readWholeFile(tree / "Storage\\global.txt");
    EXPECT_EQ(written, expected);
    // In the second piece the closing brace follows Sensitivity directly, so no Volume line was
    // written for a volume that is not set.
    for (const char* line : {"Game {\r\n  DebugStats false\r\n  InvertY true\r\n  MusicVolume 0.5\r\n",
                             "  Sensitivity 1\r\n}\r\n\r\nTk3D {\r\n", "    Windowed true\r\n  }\r\n}\r\n\r\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line;
    // A written settings text begins with "Controls", so "Game" at the start shows that the file
    // in Media was not overwritten.
    EXPECT_EQ(readWholeFile(tree / "Media\\global.txt").substr(0, 4), "Game");
    EXPECT_EQ(logText(), "");
}

TEST_F(SettingsFileTest, AFileReadBeforeIsReplacedAndReadAnew)
{
    tree.write("Storage\\global.txt", "Game { Volume 0.25 }");
    CurrentDirectory here(tree.path());
    mount();
    readSettings(*world);
    EXPECT_EQ(world->volume, 0.25f);
    world->volume = 0.75f;
    ASSERT_TRUE(writeSettings(*world));
    // A second world starts from the defaults, so 0.75 can only have come from the file, not from
    // the world that was saved.
    const JPtr<JWorld> next = makeJ<JWorld>();
    readSettings(*next);
    EXPECT_EQ(next->volume, 0.75f);
}

TEST_F(SettingsFileTest, NoFileKeepsTheDefaults)
{
    CurrentDirectory here(tree.path());
    mount();
    // Set away from its default to show that a missing file leaves the world's values alone and
    // does not reset them.
    world->invertY = true;
    readSettings(*world);
    EXPECT_TRUE(world->invertY);
    EXPECT_EQ(world->volume, -1.0f);
}

// Each obstacle is a function that sets up one cause of failure and returns the function that
// undoes it.
TEST_F(SettingsFileTest, AFailedWriteKeepsTheOldFileAndLogsOneLine)
{
    const std::string old = "Game { Volume 0.25 }";
    const std::string path = tree.write("Storage\\global.txt", old);
    CurrentDirectory here(tree.path());
    mount();
    // A read-only file; a file another program holds open; a temporary file that cannot be made.
    const std::function<std::function<void()>()> obstacles[] = {
        [&] {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
            return [&] { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL); };
        },
        [&] {
            // Sharing only reads keeps others from writing or replacing the file while the handle
            // is open. The handle is captured by value below because this local is gone when the
            // undo function runs.
            HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            return [held] { CloseHandle(held); };
        },
        [&] {
            CreateDirectoryA((path + ".tmp").c_str(), nullptr);
            return [&] { RemoveDirectoryA((path + ".tmp").c_str()); };
        },
    };
    std::size_t logged = 0;
    for (const auto& obstacle : obstacles) {
        const std::function<void()> remove = obstacle();
        EXPECT_FALSE(writeSettings(*world));
        // Undone before the checks, because the third obstacle is itself a folder at the temporary
        // name, which must be free at the end of the loop.
        remove();
        EXPECT_EQ(readWholeFile(path), old);
        // The log grows over all rounds; `logged` is the length already checked, so only this
        // round's text is looked at.
        const std::string text = logText().substr(logged);
        logged += text.size();
        // The first line end must also be the last two characters. With no text at all, find gives
        // npos and the subtraction wraps to npos - 1, so a missing line fails as well.
        EXPECT_EQ(text.find("\r\n"), text.size() - 2) << text; // exactly one line
        EXPECT_NE(text.find("Cannot write \"Storage\\global.txt\""), std::string::npos) << text;
        EXPECT_EQ(GetFileAttributesA((path + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_TRUE(writeSettings(*world)); // without obstacles
}

// The world's notes (a strike or a network message refused, a machine that joined as the match
// began) are lines of the same error log, in the form of its other lines.
TEST_F(SettingsFileTest, TheWorldsNotesTakeTheErrorLogsForm)
{
    const std::string path = tree.write("Storage\\global.txt", "Game { Volume 0.25 }");
    CurrentDirectory here(tree.path());
    mount();
    // Forces a genuine error line into the log, so the note is held against the same pattern as a
    // line from the file writer.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(writeSettings(*world)); // a line of the error log
    const std::string note = "Network message dropped (empty message from player 7): it carries no type";
    deviceWorldEffects().writeLog(note);

    // Date, time, kind and message. The kind cannot contain a '#', so the first group ends at the
    // separator before the message.
    const std::regex form(R"(## \d\d/\d\d/\d\d # \d\d:\d\d:\d\d ## ([^#]+) # (.*))");
    std::vector<std::pair<std::string, std::string>> lines; // kind and message
    std::smatch m;
    const std::string text = logText();
    // Steps from one line end to the next, adding 2 to pass over "\r\n". A last piece without a
    // line end would not be counted.
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = text.substr(at, end - at);
        ASSERT_TRUE(std::regex_match(line, m, form)) << line;
        lines.emplace_back(m[1].str(), m[2].str());
    }
    ASSERT_EQ(lines.size(), 2u) << text;
    EXPECT_NE(lines[0].first.find("CFileWriteError"), std::string::npos) << lines[0].first;
    EXPECT_EQ(lines[1], (std::pair<std::string, std::string>{"JWorld", note}));
}

} // namespace
} // namespace Tk3D
