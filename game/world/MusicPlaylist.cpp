/*
 * Plays the shuffled music files one after another through one current segment. load fills the
 * list and starts playing, update moves on when the device reports an end or when the known length
 * has run out, and stop releases the segment. Both signals can concern the same ending, so ends
 * found by the clock are counted and as many later reports are swallowed.
 */
#include "game/world/MusicPlaylist.h"

#include "engine/core/Random.h"
#include "engine/sound/SoundMath.h"
#include "game/world/MusicLength.h"

namespace Tk3D {

void CMusicPlaylist::load(IMusicDevice* device, const std::vector<CMusicFile>& candidates, float musicVolume)
{
    if (!device)
        return;
    for (const CMusicFile& file : candidates) {
        // A trial segment, deleted at once: files the device cannot turn into one stay off the
        // list.
        const IMusicDevice::Segment test = device->createSegment(file.data, file.size);
        if (!test)
            continue;
        device->deleteSegment(test);
        m_files.push_back(file);
    }
    if (!m_files.empty()) {
        m_index %= uint32_t(m_files.size());
        randomShuffle(m_files.begin(), m_files.end());
    }
    playCurrent(device, musicVolume);
}

void CMusicPlaylist::playCurrent(IMusicDevice* device, float musicVolume)
{
    // Written as a negated comparison, so a NaN volume also returns.
    if (!device || !(musicVolume > 0) || m_files.empty())
        return;
    // With a segment already present, a call just sets the volume.
    if (!m_segment) {
        const CMusicFile& file = m_files[m_index % m_files.size()];
        m_segment = device->createSegment(file.data, file.size);
        if (m_segment) {
            device->setSegmentNotification(m_segment, true);
            device->play(m_segment);
            m_startMs = device->nowMs();
            m_lengthMs = device->segmentLengthMs(m_segment);
            // If the file gives no length either, the device's end report is what moves the
            // playlist on.
            if (!m_lengthMs)
                m_lengthMs = musicLengthMs(file.data, file.size);
        }
    }
    device->setMasterVolume(volumeToHundredthsDb(musicVolume));
}

void CMusicPlaylist::update(IMusicDevice* device, float musicVolume)
{
    if (!device)
        return;
    while (const std::optional<CMusicNotification> n = device->takeNotification()) {
        if (!n->segment || n->option != CMusicNotification::kSegmentEnd)
            continue;
        if (m_unreportedEnds > 0) {
            --m_unreportedEnds; // the end of a segment the clock already moved on from
            continue;
        }
        if (m_segment)
            moveOn(device, musicVolume);
    }
    // Widened so that length plus grace cannot wrap.
    if (m_segment && m_lengthMs && device->nowMs() - m_startMs >= uint64_t(*m_lengthMs) + kMusicEndGraceMs) {
        ++m_unreportedEnds;
        moveOn(device, musicVolume);
    }
}

void CMusicPlaylist::moveOn(IMusicDevice* device, float musicVolume)
{
    // Released and zeroed first, as playCurrent starts a file just when m_segment is 0. The index
    // wraps after the last file: of 3, 2 is followed by 0.
    device->deleteSegment(m_segment);
    m_segment = 0;
    if (!m_files.empty())
        m_index = uint32_t((m_index + 1) % m_files.size());
    playCurrent(device, musicVolume);
}

void CMusicPlaylist::stop(IMusicDevice* device, bool wait)
{
    if (!m_segment)
        return;
    if (device) {
        if (wait && device->stop(m_segment)) {
            // The stopped segment reports its end or abort; a notification that never comes must
            // not hold the game, so the wait is bounded.
            const uint32_t start = device->nowMs();
            for (;;) {
                const std::optional<CMusicNotification> n = device->takeNotification();
                if (n && n->segment &&
                    (n->option == CMusicNotification::kSegmentEnd || n->option == CMusicNotification::kSegmentAbort))
                    break;
                if (device->nowMs() - start >= kMusicStopWaitMs)
                    break;
                // Pauses just when no notification was waiting, so queued ones are drained without
                // delay.
                if (!n)
                    device->pause();
            }
            device->setSegmentNotification(m_segment, false);
        }
        device->deleteSegment(m_segment);
    }
    // Forgotten even without a device, so a later playCurrent can start a file again.
    m_segment = 0;
}

void CMusicPlaylist::clear(IMusicDevice* device)
{
    stop(device, true);
    m_files.clear();
}

} // namespace Tk3D
