// The menus' layered images as the PSD reader reads them: one size for all, every hit area of a
// button with its picture, every radio item with its marker, the cells of each table, and every
// text key with its text in the locale's "ui" section for that image.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "data/generator/MenuImages.h"
#include "data/generator/RoomHall.h"
#include "data/tests/MediaFiles.h"
#include "engine/psd/PSDFile.h"

using namespace Tk3D;
using namespace Tk3D::PoolData;

namespace {

using Testing::localeStrings;

// Each image is parsed once, its layer names and text contents are gathered, and only then are its
// paths checked, because a path is tied to its pictures by name alone: the path's name plus a
// suffix must be the name of a layer.
TEST(MenuImagesTest, EveryImageReadsWithItsButtonsTablesAndLocalisedTexts)
{
    const JTextTable strings = localeStrings();
    // Looked up with find so that a missing section ends the test at the assertion, before the
    // loop dereferences the iterator.
    const auto ui = strings.sections.find("ui");
    ASSERT_NE(ui, strings.sections.end()) << "strings.txt has no section ui";
    std::set<std::string> files;
    for (const CMenuImage& image : menuImages()) {
        SCOPED_TRACE(image.file);
        // The set outlives the loop: insert reports false for a file name already seen, and the
        // collected names serve the check after the last image.
        EXPECT_TRUE(files.insert(image.file).second) << "made twice";
        const CPSDDocument doc = readPSDDocument(image.bytes, image.file);
        EXPECT_EQ(doc.width, uint32_t(kMenuWidth));
        EXPECT_EQ(doc.height, uint32_t(kMenuHeight));
        std::set<std::string> layers;
        std::vector<std::string> texts;
        for (const CPSDLayerData& layer : doc.layers) {
            layers.insert(layer.layer.name);
            EXPECT_GT(layer.layer.width(), 0) << layer.layer.name;
            // Layers without text leave this empty, so texts holds the contents of text layers
            // only.
            if (layer.text)
                texts.push_back(layer.text->content.text);
        }
        for (const CPSDPathData& path : doc.paths) {
            EXPECT_TRUE(path.pickable) << path.name;
            // Only row 0 stands for a table here; a path ending in any other row number would be
            // checked as a button.
            const bool tableRow = path.name.ends_with("_line_0");
            if (tableRow) {
                // Drops the 7 characters of "_line_0": "scores_line_0" would give "scores", whose
                // cells are then looked for as "scores_0_0" and "scores_1_0".
                const std::string table = path.name.substr(0, path.name.size() - 7);
                EXPECT_TRUE(layers.count(table + "_0_0") && layers.count(table + "_1_0")) << "the cells of " << table;
            } else if (path.name != "subtitleline") {
                // The empty suffix is the button's normal look, so a path "play" needs the layers
                // "play", "play_over" and "play_press".
                for (const char* look : {"", "_over", "_press"})
                    EXPECT_TRUE(layers.count(path.name + look)) << path.name << look;
                // A chooser's arrows carry their mark on the plate; other buttons have a label.
                if (!path.name.ends_with("_prev") && !path.name.ends_with("_next")) {
                    EXPECT_TRUE(layers.count(path.name + "_label")) << path.name;
                }
            }
        }
        // Every text key is localised in the image's own section.
        const auto section = ui->second.sections.find(image.file);
        // The check runs from the image's list to the layers: a text layer whose content is not in
        // the list goes unreported.
        for (const std::string& key : image.texts) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), key), texts.end()) << key;
            // The section test comes first and short-circuits, so a missing section is never
            // dereferenced. It then fails once for each key, while an image without text keys
            // needs no section.
            const bool found = section != ui->second.sections.end() &&
                               section->second.find(key) != section->second.entries.end();
            EXPECT_TRUE(found) << "no text for " << key;
        }
    }
    EXPECT_TRUE(files.count("game_subtitles.psd"));
}

// Layer names are gathered per file first, since one button name can occur in several images:
// "play" is expected to have a disabled look in both players.psd and loadgame.psd.
TEST(MenuImagesTest, RadioItemsHaveMarkersAndTheGameDisablesOnlyPicturesThatCanShowIt)
{
    std::map<std::string, std::set<std::string>> layersOf;
    // The inner loop may walk the layers of a temporary document because a range-for keeps the
    // temporary alive when it names a data member directly; going through an accessor that returns
    // a reference would not.
    for (const CMenuImage& image : menuImages())
        for (const CPSDLayerData& layer : readPSDDocument(image.bytes, image.file).layers)
            layersOf[image.file].insert(layer.layer.name);
    // Indexing creates an empty set for a file that was not made, so a missing image shows up as
    // failed expectations below rather than as an exception.
    const std::set<std::string>& settings = layersOf["game_settings.psd"];
    for (const char* item : {"9ball", "billiard", "cue_bg", "cue_w", "cue_rus", "table_gotik", "table_classic",
                             "table_modern", "room_1", "room_2", "room_3"})
        EXPECT_TRUE(settings.count(std::string(item) + "_select")) << item;
    // Buttons the game disables show it.
    const std::pair<const char*, const char*> disabled[] = {{"game_settings.psd", "table_gotik"},
                                                            {"game_settings.psd", "room_2"},
                                                            {"players.psd", "play"},
                                                            {"players.psd", "add"},
                                                            {"players.psd", "remove"},
                                                            {"players.psd", "delete"},
                                                            {"player_edit.psd", "ok"},
                                                            {"savename_edit.psd", "ok"},
                                                            {"loadgame.psd", "play"},
                                                            {"savegame.psd", "replace"},
                                                            {"options.psd", "apply"},
                                                            {"ingame_menu.psd", "resumegame"},
                                                            {"ingame_menu.psd", "savegame"}};
    // Each pair is checked as file and layer: "players.psd" with "add" needs the layer
    // "add_disabled" in that image.
    for (const auto& [file, button] : disabled)
        EXPECT_TRUE(layersOf[file].count(std::string(button) + "_disabled")) << file << " " << button;
}

// The settings page names each room for what the generator builds: room 1 is the hall with its
// windows, room 2 the club without any; room 3 is not built, so the game disables its button.
TEST(MenuImagesTest, TheSettingsPageNamesTheRoomsForWhatTheyAre)
{
    const JTextTable strings = localeStrings();
    // A missing section makes at() throw, which fails the test here.
    const JTextTable& texts = strings.sections.at("ui").sections.at("game_settings.psd");
    std::map<std::string, std::string> shown;
    for (const CMenuImage& image : menuImages())
        if (image.file == "game_settings.psd")
            for (const CPSDLayerData& layer : readPSDDocument(image.bytes, image.file).layers)
                if (layer.text && layer.layer.name.starts_with("room_") && layer.layer.name.ends_with("_label")) {
                    // The layer's content is a key into the locale's table, not the wording the
                    // player sees.
                    const auto text = texts.find(layer.text->content.text);
                    // A key without text still gets an entry, so a failed comparison shows which
                    // label lacks its wording.
                    shown[layer.layer.name] = text == texts.entries.end() ? "<none>" : text->second;
                }
    // Comparing whole maps also catches a missing label or an additional room label, not just a
    // wrong name.
    EXPECT_EQ(shown, (std::map<std::string, std::string>{{"room_1_label", "Hall"},
                                                         {"room_2_label", "Club"},
                                                         {"room_3_label", "Terrace"}}));
    EXPECT_FALSE(buildHall(1).windows.empty()) << "the hall has windows";
    EXPECT_TRUE(buildHall(2).windows.empty()) << "the club has none";
    EXPECT_EQ(kHallRoomCount, 2) << "no third room is built";
}

} // namespace
