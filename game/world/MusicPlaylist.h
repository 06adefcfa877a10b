// The background music: a playlist of music files played one after another, in an order shuffled
// once per load with the game's random generator, on a music device (DirectMusic in the game, a
// fake in tests).
//
// - load keeps the files the device can make a segment of (a test segment is made and deleted;
//   the others are left out without a message), takes the current index modulo the new length,
//   shuffles and plays.
// - The current index starts at 0 and is never reset: it advances at each segment end and wraps,
//   so the same order repeats until the next load.
// - A segment ends when the device reports its end, or, where no report comes (DirectMusic under
//   Wine sends none), when its length has played: the length the device gives for the segment, or
//   else the file's own playing time (MusicLength.h), counted on the device's clock from the
//   play, plus kMusicEndGraceMs for a late report. A report of an end that the clock already
//   moved on from is passed over.
// - Nothing plays without a device, at a music volume of 0 or below, or with an empty playlist;
//   the device's master volume follows the music volume each time playCurrent runs.
// - stop(true) stops the current segment and waits for its end or abort notification, at most
//   kMusicStopWaitMs; the segment is deleted in any case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/JClass.h"

namespace Tk3D {

// How long stop(true) waits for the stopped segment's notification.
constexpr uint32_t kMusicStopWaitMs = 500;
// How long past a segment's length the playlist waits for the device's end report before it
// moves on by itself.
constexpr uint32_t kMusicEndGraceMs = 250;

// One music file held in memory; `owner` keeps the bytes alive.
struct CMusicFile {
    JPtr<JClass> owner;
    const uint8_t* data = nullptr;
    std::size_t size = 0;
};

// A notification of the device: a segment notification's option (end 1, abort 4, others), or a
// notification of another type.
struct CMusicNotification {
    static constexpr uint32_t kSegmentEnd = 1;
    static constexpr uint32_t kSegmentAbort = 4;
    bool segment = false;
    uint32_t option = 0;
};

// What the playlist needs of the music system. Segments are the device's handles (never 0).
class IMusicDevice {
public:
    using Segment = uintptr_t;

    // A segment of the music in [data, data + size), or 0 when the bytes cannot become one.
    virtual Segment createSegment(const uint8_t* data, std::size_t size) = 0;
    virtual void deleteSegment(Segment segment) = 0;
    // Plays the segment as the primary segment; false when it cannot.
    virtual bool play(Segment segment) = 0;
    // Stops the segment; false when the stop failed.
    virtual bool stop(Segment segment) = 0;
    // Adds or removes the segment notification type on the segment.
    virtual void setSegmentNotification(Segment segment, bool on) = 0;
    // The segment's playing time as the device reports it, or none when it reports none.
    virtual std::optional<uint32_t> segmentLengthMs(Segment segment) = 0;
    // Takes the next pending notification (and frees it), or none.
    virtual std::optional<CMusicNotification> takeNotification() = 0;
    // The master volume in hundredths of a decibel.
    virtual void setMasterVolume(int32_t hundredthsDb) = 0;
    // A monotonic time in milliseconds, and a short pause while waiting for a notification.
    virtual uint32_t nowMs() = 0;
    virtual void pause() = 0;

protected:
    ~IMusicDevice() = default;
};

class CMusicPlaylist {
public:
    // Keeps the files of `candidates` that become segments, shuffles them and plays (see above).
    void load(IMusicDevice* device, const std::vector<CMusicFile>& candidates, float musicVolume);
    // Plays the entry at the current index when nothing plays, then sets the master volume.
    void playCurrent(IMusicDevice* device, float musicVolume);
    // Takes every pending notification; a segment end while a segment plays moves to the next
    // entry, and so does a segment whose length has played (see above).
    void update(IMusicDevice* device, float musicVolume);
    // Stops the current segment (waiting for its notification when `wait`) and deletes it.
    void stop(IMusicDevice* device, bool wait);
    // stop(true), then the playlist is emptied; the current index stays.
    void clear(IMusicDevice* device);

    const std::vector<CMusicFile>& files() const { return m_files; }
    uint32_t currentIndex() const { return m_index; }
    bool playing() const { return m_segment != 0; }

private:
    void moveOn(IMusicDevice* device, float musicVolume);

    std::vector<CMusicFile> m_files;
    uint32_t m_index = 0;
    IMusicDevice::Segment m_segment = 0;
    uint32_t m_startMs = 0;
    std::optional<uint32_t> m_lengthMs;
    // Segments the clock moved on from whose end report may still come.
    uint32_t m_unreportedEnds = 0;
};

} // namespace Tk3D
