#include "data/generator/MusicLoops.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "engine/bytes/ByteWriter.h"

namespace Tk3D::PoolData {

namespace MusicComposer {

constexpr uint32_t kBeat = kMidiTicksPerQuarter;
constexpr uint32_t kBar = 4 * kBeat;
// The swung "and": the second eighth of a beat falls two thirds of the way through it.
constexpr uint32_t kSwungAnd = kBeat * 2 / 3;

constexpr uint8_t kPiano = 0, kBass = 1, kVibes = 2, kDrums = 9;
// General MIDI programs (numbered from 0) and drum keys.
constexpr uint8_t kElectricPiano = 4, kVibraphone = 11, kAcousticBass = 32;
constexpr uint8_t kKickDrum = 36, kSnare = 38, kPedalHiHat = 44, kRideCymbal = 51;

// The time of eighth `e` (0 to 7) of a bar, swung.
constexpr uint32_t eighthAt(int e)
{
    return uint32_t(e / 2) * kBeat + (e % 2 ? kSwungAnd : 0);
}

// The chord's tones above its root (root, third, fifth, seventh), the rootless voicing a pianist
// plays over a walking bass, and the mode a soloist draws from.
struct CChordShape {
    std::array<int, 4> tones;
    std::array<int, 4> voicing;
    std::array<int, 7> scale;
};

const CChordShape& shapeOf(ChordKind kind)
{
    static const CChordShape major7{{0, 4, 7, 11}, {4, 7, 11, 14}, {0, 2, 4, 5, 7, 9, 11}};
    static const CChordShape minor7{{0, 3, 7, 10}, {3, 7, 10, 14}, {0, 2, 3, 5, 7, 9, 10}};
    static const CChordShape dominant7{{0, 4, 7, 10}, {4, 9, 10, 14}, {0, 2, 4, 5, 7, 9, 10}};
    static const CChordShape halfDiminished{{0, 3, 6, 10}, {3, 6, 10, 12}, {0, 1, 3, 5, 6, 8, 10}};
    static const CChordShape major6{{0, 4, 7, 9}, {4, 7, 9, 14}, {0, 2, 4, 5, 7, 9, 11}};
    switch (kind) {
    case ChordKind::Major7:
        return major7;
    case ChordKind::Minor7:
        return minor7;
    case ChordKind::Dominant7:
        return dominant7;
    case ChordKind::HalfDiminished:
        return halfDiminished;
    case ChordKind::Major6:
        return major6;
    }
    return major7;
}

// The pitch of pitch class `pc` nearest to `near`.
int nearestOf(int pc, int near)
{
    int best = pc;
    for (int p = pc; p < 128; p += 12)
        if (std::abs(p - near) < std::abs(best - near))
            best = p;
    return best;
}

// The pitch nearest to `near` of the pitch classes `root` + each of `steps`.
template <size_t N>
int nearestAmong(int root, const std::array<int, N>& steps, int near)
{
    int best = near, bestDistance = 1 << 30;
    for (int step : steps) {
        const int p = nearestOf((root + step) % 12, near);
        if (std::abs(p - near) < bestDistance) {
            bestDistance = std::abs(p - near);
            best = p;
        }
    }
    return best;
}

class CComposer {
public:
    explicit CComposer(const CMusicTune& tune) : m_tune(tune), m_random(tune.seed) {}

    std::vector<CMidiEvent> compose()
    {
        setUp();
        // Every chorus through the form, then the first chord once more to end on.
        std::vector<CBar> bars;
        for (uint32_t c = 0; c < m_tune.choruses; ++c)
            bars.insert(bars.end(), m_tune.form.begin(), m_tune.form.end());
        for (size_t b = 0; b < bars.size(); ++b) {
            const uint32_t start = uint32_t(b) * kBar;
            const CChord& next = b + 1 < bars.size() ? bars[b + 1].front() : bars.front().front();
            comp(start, bars[b]);
            walk(start, bars[b], next);
            swing(start, b % 4 == 3);
            // The vibraphone answers in every other pair of bars, after two bars of the trio.
            if (b % 4 == 2)
                phrase(start, bars[b], bars[b + 1 < bars.size() ? b + 1 : b]);
        }
        finale(uint32_t(bars.size()) * kBar, bars.front().front());
        std::stable_sort(m_events.begin(), m_events.end(), [](const CMidiEvent& a, const CMidiEvent& b) {
            return a.tick != b.tick ? a.tick < b.tick : rank(a) < rank(b);
        });
        return std::move(m_events);
    }

private:
    // At one tick: set-up first, then the notes that end, then those that start.
    static int rank(const CMidiEvent& e)
    {
        const uint8_t status = e.bytes[0] & 0xF0;
        if (e.bytes[0] == 0xFF && e.bytes[1] == 0x2F)
            return 3;
        if (e.bytes[0] == 0xFF || status == 0xB0 || status == 0xC0)
            return 0;
        return status == 0x80 ? 1 : 2;
    }

    double uniform() { return double(m_random() >> 8) / double(1u << 24); }
    int below(int n) { return int(uniform() * n); }

    void event(uint32_t tick, std::vector<uint8_t> bytes) { m_events.push_back({tick, std::move(bytes)}); }
    void note(uint8_t channel, uint32_t tick, uint32_t length, int pitch, int velocity)
    {
        const uint8_t p = uint8_t(std::clamp(pitch, 0, 127));
        const uint8_t v = uint8_t(std::clamp(velocity, 1, 127));
        event(tick, {uint8_t(0x90 | channel), p, v});
        event(tick + length, {uint8_t(0x80 | channel), p, 0});
    }
    void control(uint8_t channel, uint8_t number, uint8_t value) { event(0, {uint8_t(0xB0 | channel), number, value}); }

    void setUp()
    {
        const uint32_t microsPerQuarter = 60000000u / m_tune.tempo;
        event(0, {0xFF, 0x51, 3, uint8_t(microsPerQuarter >> 16), uint8_t(microsPerQuarter >> 8),
                  uint8_t(microsPerQuarter)});
        event(0, {0xFF, 0x58, 4, 4, 2, 24, 8}); // 4/4
        const std::pair<uint8_t, uint8_t> programs[] = {{kPiano, kElectricPiano},
                                                        {kBass, kAcousticBass},
                                                        {kVibes, kVibraphone}};
        for (const auto& [channel, program] : programs)
            event(0, {uint8_t(0xC0 | channel), program});
        // Volume (7), pan (10) and reverb (91) of each player: the bass in the middle, the piano
        // left, the vibraphone right, all in a warm room.
        const std::array<std::array<uint8_t, 4>, 4> mix = {
            {{kPiano, 88, 44, 52}, {kBass, 104, 64, 30}, {kVibes, 84, 86, 64}, {kDrums, 78, 64, 44}}};
        for (const auto& m : mix) {
            control(m[0], 7, m[1]);
            control(m[0], 10, m[2]);
            control(m[0], 91, m[3]);
        }
    }

    // The chord at beat `beat` of a bar.
    static const CChord& chordAt(const CBar& bar, int beat) { return bar.size() > 1 && beat >= 2 ? bar[1] : bar[0]; }

    // A voicing of the chord led smoothly from the previous one, between E3 and E5.
    std::vector<int> voice(const CChord& chord)
    {
        const CChordShape& shape = shapeOf(chord.kind);
        std::vector<int> best;
        int bestDistance = 1 << 30;
        for (int rotation = 0; rotation < 4; ++rotation) {
            for (int octave = 3; octave <= 6; ++octave) {
                std::vector<int> pitches;
                for (int i = 0; i < 4; ++i)
                    pitches.push_back(octave * 12 + chord.root + shape.voicing[size_t(i)] + (i < rotation ? 12 : 0));
                const auto [low, high] = std::minmax_element(pitches.begin(), pitches.end());
                if (*low < 52 || *high > 76)
                    continue;
                int sum = 0;
                for (int p : pitches)
                    sum += p;
                const int distance = std::abs(sum - 4 * m_voicingCentre);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = pitches;
                }
            }
        }
        int sum = 0;
        for (int p : best)
            sum += p;
        m_voicingCentre = (sum / 4 + 64) / 2; // drift back towards the middle
        return best;
    }

    void chordHit(uint32_t tick, uint32_t length, const CChord& chord, int velocity)
    {
        for (int p : voice(chord))
            note(kPiano, tick, length, p, velocity + below(7) - 3);
    }

    // Comping: one of a few of the rhythms a pianist leans on, with the chords on the beats.
    void comp(uint32_t start, const CBar& bar)
    {
        const int v = 54 + below(8);
        if (bar.size() > 1) {
            const bool push = below(3) == 0;
            chordHit(start + (push ? eighthAt(1) : 0), push ? 560 : 820, bar[0], v);
            chordHit(start + eighthAt(4), 700, bar[1], v - 4);
            return;
        }
        switch (below(4)) {
        case 0: // the Charleston: one, and the and of two
            chordHit(start, 620, bar[0], v);
            chordHit(start + eighthAt(3), 460, bar[0], v - 6);
            break;
        case 1: // two and four, short
            chordHit(start + eighthAt(2), 300, bar[0], v - 4);
            chordHit(start + eighthAt(6), 300, bar[0], v - 6);
            break;
        case 2: // held
            chordHit(start, 1600, bar[0], v - 2);
            break;
        default: // the and of one, and three
            chordHit(start + eighthAt(1), 500, bar[0], v - 2);
            chordHit(start + eighthAt(4), 640, bar[0], v - 6);
            break;
        }
    }

    // The walking bass: the root on each chord's first beat, chord tones in between, and a
    // chromatic or fifth-above approach into the next chord.
    void walk(uint32_t start, const CBar& bar, const CChord& next)
    {
        for (int beat = 0; beat < 4; ++beat) {
            const CChord& chord = chordAt(bar, beat);
            const bool chordStarts = beat == 0 || (bar.size() > 1 && beat == 2);
            const bool lastBeforeChange = beat == 3 || (bar.size() > 1 && beat == 1);
            int pitch;
            if (chordStarts) {
                pitch = nearestOf(chord.root, m_bass);
            } else if (lastBeforeChange) {
                const CChord& target = beat == 3 ? next : bar[1];
                const int targetPitch = nearestOf(target.root, m_bass);
                switch (below(3)) {
                case 0:
                    pitch = targetPitch + 1;
                    break;
                case 1:
                    pitch = targetPitch - 1;
                    break;
                default:
                    pitch = nearestOf((target.root + 7) % 12, m_bass);
                    break;
                }
            } else {
                const CChordShape& shape = shapeOf(chord.kind);
                int candidate = m_bass;
                for (int tries = 0; tries < 4 && candidate == m_bass; ++tries)
                    candidate = nearestOf((chord.root + shape.tones[size_t(1 + below(3))]) % 12, m_bass);
                pitch = candidate;
            }
            while (pitch < 31)
                pitch += 12;
            while (pitch > 52)
                pitch -= 12;
            m_bass = pitch;
            note(kBass, start + uint32_t(beat) * kBeat, kBeat - 40, pitch, (beat == 0 ? 80 : 72) + below(6));
        }
    }

    // The drummer, with brushes in mind: ride on every beat and the swung and of two and four,
    // the pedal hi-hat on two and four, a feathered bass drum, the odd ghosted snare, and a
    // snare-led fill into every fourth bar's end.
    void swing(uint32_t start, bool fill)
    {
        for (int beat = 0; beat < 4; ++beat) {
            const uint32_t at = start + uint32_t(beat) * kBeat;
            const bool backbeat = beat % 2 == 1;
            note(kDrums, at, 90, kRideCymbal, (backbeat ? 58 : 50) + below(6));
            if (backbeat) {
                note(kDrums, at + kSwungAnd, 60, kRideCymbal, 38 + below(6));
                note(kDrums, at, 60, kPedalHiHat, 44 + below(4));
            }
            note(kDrums, at, 60, kKickDrum, 20 + below(5));
            if (below(5) == 0 && !(fill && beat >= 2))
                note(kDrums, at + kSwungAnd, 50, kSnare, 18 + below(8));
        }
        if (fill)
            for (int e = 5; e < 8; ++e)
                note(kDrums, start + eighthAt(e), 60, kSnare, 30 + 6 * (e - 5) + below(5));
    }

    // Rhythms of one bar of a phrase: (eighth, length in eighths) pairs.
    using CCell = std::vector<std::pair<int, int>>;

    // A two-bar vibraphone phrase: stepwise through the chord's mode, on chord tones at the
    // strong beats, ending held on a chord tone.
    void phrase(uint32_t start, const CBar& first, const CBar& second)
    {
        static const std::vector<CCell> cells = {
            {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {6, 2}},
            {{0, 2}, {3, 1}, {4, 1}, {5, 3}},
            {{1, 1}, {2, 2}, {5, 1}, {6, 1}, {7, 1}},
            {{0, 3}, {3, 1}, {4, 1}, {5, 1}, {6, 2}},
        };
        static const std::vector<CCell> endings = {{{0, 1}, {1, 1}, {2, 6}},
                                                   {{0, 2}, {3, 5}},
                                                   {{1, 1}, {2, 1}, {3, 5}}};
        const CCell* parts[2] = {&cells[size_t(below(int(cells.size())))],
                                 &endings[size_t(below(int(endings.size())))]};
        const CBar* bars[2] = {&first, &second};
        int direction = below(2) ? 1 : -1;
        for (int half = 0; half < 2; ++half) {
            const uint32_t barStart = start + uint32_t(half) * kBar;
            const CCell& cell = *parts[half];
            for (size_t i = 0; i < cell.size(); ++i) {
                const auto [e, length] = cell[i];
                const CChord& chord = chordAt(*bars[half], e / 2);
                const CChordShape& shape = shapeOf(chord.kind);
                const bool lastNote = half == 1 && i + 1 == cell.size();
                if (m_melody > 82)
                    direction = -1;
                if (m_melody < 67)
                    direction = 1;
                if (below(4) == 0)
                    direction = -direction;
                int pitch = m_melody + direction * (1 + below(3));
                // On the strong beats and at the end a chord tone, else the nearest note of the mode.
                if (e % 4 == 0 || lastNote)
                    pitch = nearestAmong(chord.root, shape.tones, pitch);
                else
                    pitch = nearestAmong(chord.root, shape.scale, pitch);
                m_melody = pitch;
                const uint32_t at = barStart + eighthAt(e);
                const uint32_t end = e + length >= 8 ? barStart + kBar : barStart + eighthAt(e + length);
                const uint32_t held = std::max<uint32_t>(end - at, 120) - 30;
                note(kVibes, at, held, pitch, (e % 2 ? 74 : 66) + below(8));
            }
        }
    }

    // The last chord, held, with a soft ride; the track ends a bar later so everything rings out.
    void finale(uint32_t start, const CChord& home)
    {
        chordHit(start, 3 * kBar / 2, home, 52);
        note(kBass, start, 3 * kBar / 2, nearestOf(home.root, 40), 76);
        note(kVibes, start, 3 * kBar / 2, nearestOf((home.root + shapeOf(home.kind).tones[3]) % 12, 76), 60);
        note(kDrums, start, 200, kRideCymbal, 48);
        note(kDrums, start, 60, kKickDrum, 30);
        event(start + 2 * kBar, {0xFF, 0x2F, 0});
    }

    const CMusicTune& m_tune;
    std::mt19937 m_random;
    std::vector<CMidiEvent> m_events;
    int m_voicingCentre = 64;
    int m_bass = 41;
    int m_melody = 74;
};

} // namespace MusicComposer

std::vector<CMusicTune> loungeTunes()
{
    constexpr int C = 0, D = 2, Eb = 3, E = 4, F = 5, G = 7, A = 9, Bb = 10;
    using K = ChordKind;
    CMusicTune blueLamp;
    blueLamp.file = "lounge_blue_lamp.mid";
    blueLamp.tempo = 96;
    blueLamp.choruses = 2;
    blueLamp.seed = 48;
    const std::vector<CBar> a = {{{F, K::Major7}},
                                 {{D, K::Dominant7}},
                                 {{G, K::Minor7}},
                                 {{C, K::Dominant7}},
                                 {{A, K::Minor7}, {D, K::Dominant7}},
                                 {{G, K::Minor7}, {C, K::Dominant7}},
                                 {{F, K::Major6}},
                                 {{G, K::Minor7}, {C, K::Dominant7}}};
    const std::vector<CBar> b = {{{C, K::Minor7}, {F, K::Dominant7}},
                                 {{Bb, K::Major7}},
                                 {{Bb, K::Minor7}, {Eb, K::Dominant7}},
                                 {{A, K::Minor7}, {D, K::Dominant7}},
                                 {{G, K::Minor7}},
                                 {{C, K::Dominant7}},
                                 {{F, K::Major7}, {D, K::Dominant7}},
                                 {{G, K::Minor7}, {C, K::Dominant7}}};
    for (const auto* section : {&a, &a, &b, &a})
        blueLamp.form.insert(blueLamp.form.end(), section->begin(), section->end());

    // A slow minor blues.
    CMusicTune lateRack;
    lateRack.file = "lounge_late_rack.mid";
    lateRack.tempo = 84;
    lateRack.choruses = 4;
    lateRack.seed = 9;
    lateRack.form = {{{D, K::Minor7}},    {{G, K::Minor7}}, {{D, K::Minor7}},
                     {{D, K::Minor7}},    {{G, K::Minor7}}, {{G, K::Minor7}},
                     {{D, K::Minor7}},    {{D, K::Minor7}}, {{Bb, K::Dominant7}},
                     {{A, K::Dominant7}}, {{D, K::Minor7}}, {{E, K::HalfDiminished}, {A, K::Dominant7}}};
    return {blueLamp, lateRack};
}

std::vector<CMidiEvent> composeTune(const CMusicTune& tune)
{
    if (tune.form.empty() || tune.choruses == 0 || tune.tempo == 0)
        throw std::invalid_argument("The tune " + tune.file + " has nothing to play");
    return MusicComposer::CComposer(tune).compose();
}

std::vector<uint8_t> midiFileOf(const std::vector<CMidiEvent>& events)
{
    CBigEndianByteWriter track;
    uint32_t now = 0;
    for (const CMidiEvent& e : events) {
        if (e.tick < now)
            throw std::invalid_argument("MIDI events out of time order");
        uint32_t delta = e.tick - now;
        now = e.tick;
        if (delta >= (1u << 28))
            throw std::invalid_argument("MIDI delta time beyond 28 bits");
        // The delta as a variable-length quantity: 7 bits a byte, most significant first.
        uint8_t groups[4];
        int count = 0;
        do {
            groups[count++] = uint8_t(delta & 0x7F);
            delta >>= 7;
        } while (delta);
        while (count > 1)
            track.u8(uint8_t(0x80 | groups[--count]));
        track.u8(groups[0]);
        track.append(e.bytes);
    }
    const std::vector<uint8_t> body = track.take();
    CBigEndianByteWriter file;
    file.append("MThd", 4).u32(6).u16(0).u16(1).u16(kMidiTicksPerQuarter);
    file.append("MTrk", 4).u32(uint32_t(body.size())).append(body);
    return file.take();
}

} // namespace Tk3D::PoolData
