#include "platform/dxsound/MusicManager_win.h"

#include <gtest/gtest.h>

#include <dmusici.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/sound/SoundSystem_win.h"
#include "engine/sound/tests/SoundTestSupport_win.h"
#include "tests/support/Eventually.h"

namespace Tk3D {
namespace {

using namespace Testing;

// What the performance reported about segments within a time limit.
struct SegmentNews {
    bool started = false;
    bool ended = false;
    bool aborted = false;
};

SegmentNews pollSegmentNews(CMusicManager& music, DWORD limitMs, bool stopAtEnd = true)
{
    SegmentNews news;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < limitMs && !(stopAtEnd && (news.ended || news.aborted))) {
        DMUS_NOTIFICATION_PMSG* msg = nullptr;
        while (music.GetNotificationPMsg(&msg) == S_OK) {
            if (msg->guidNotificationType == GUID_NOTIFICATION_SEGMENT) {
                news.started |= msg->dwNotificationOption == DMUS_NOTIFICATION_SEGSTART;
                news.ended |= msg->dwNotificationOption == DMUS_NOTIFICATION_SEGEND;
                news.aborted |= msg->dwNotificationOption == DMUS_NOTIFICATION_SEGABORT;
            }
            music.FreePMsg(msg);
        }
        Sleep(5);
    }
    return news;
}

class MusicTest : public BoundSoundTest {
protected:
    CMusicManager& music()
    {
        CMusicManager* m = getMusicManager();
        if (!m)
            throw std::runtime_error("DirectMusic did not start on the test device");
        return *m;
    }
};

TEST_F(MusicTest, SegmentsFromMemoryRefuseWhatIsNotMusic)
{
    CMusicSegment* segment = reinterpret_cast<CMusicSegment*>(1);
    const std::string text = "Not a music file at all, just text.\r\n";
    EXPECT_TRUE(FAILED(music().CreateSegmentFromMemory(&segment, text.data(), DWORD(text.size()))));
    EXPECT_EQ(segment, nullptr);
    EXPECT_EQ(music().CreateSegmentFromMemory(&segment, nullptr, 10), E_POINTER);
    EXPECT_EQ(music().CreateSegmentFromMemory(nullptr, text.data(), 10), E_POINTER);
}

// Both music forms become segments from memory that play and stop. Whether a segment reports its
// end depends on the DirectMusic at hand: Wine 8.0 gives these segments no length and sends no
// segment notification, so the outcome is recorded (XML output) rather than required.
TEST_F(MusicTest, WaveAndMidiSegmentsFromMemoryPlayAndStop)
{
    struct Form {
        const char* name;
        Bytes bytes;
        bool midi;
    };
    const Form forms[] = {{"wave", musicWave(300), false}, {"midi", midiFile(300), true}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        CMusicSegment* raw = nullptr;
        ASSERT_EQ(music().CreateSegmentFromMemory(&raw, form.bytes.data(), DWORD(form.bytes.size()), true, form.midi),
                  S_OK);
        std::unique_ptr<CMusicSegment> segment(raw);
        EXPECT_EQ(segment->AddNotificationType(GUID_NOTIFICATION_SEGMENT), S_OK);
        ASSERT_EQ(segment->Play(), S_OK);
        const SegmentNews news = pollSegmentNews(music(), 1000);
        RecordProperty(std::string(form.name) + "_end_notification", news.ended ? "yes" : "no");
        EXPECT_EQ(segment->Stop(), S_OK);
        pollSegmentNews(music(), 100, false); // news of the stop, recorded nowhere
        // The performance may take the stop on its own thread.
        EXPECT_TRUE(eventually([&] {
            return music().GetPerformance()->IsPlaying(segment->GetSegment(), nullptr) == S_FALSE;
        })) << "stopped";
        EXPECT_EQ(segment->RemoveNotificationType(GUID_NOTIFICATION_SEGMENT), S_OK);
    }
}

TEST_F(MusicTest, MasterVolumeIsAccepted)
{
    EXPECT_EQ(music().SetMasterVolume(-1204), S_OK);
    long volume = 0;
    ASSERT_EQ(music().GetPerformance()->GetGlobalParam(GUID_PerfMasterVolume, &volume, sizeof volume), S_OK);
    EXPECT_EQ(volume, -1204);
}

} // namespace
} // namespace Tk3D
