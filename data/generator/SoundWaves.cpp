#include "data/generator/SoundWaves.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "platform/dxsound/tests/WaveBuilder.h"

namespace Tk3D::PoolData {

namespace SoundSynth {

constexpr double kTwoPi = 2 * std::numbers::pi;

// One resonance of a body: frequency, amplitude relative to the others, and the time in which it
// decays to 1/e.
struct CMode {
    double hz;
    double gain;
    double decayMs;
};

// A sound under construction: float samples at kSoundRate with its own noise source, seeded so
// that every run makes the same bytes.
class CSoundCanvas {
public:
    CSoundCanvas(double ms, uint32_t seed)
        : m_samples(size_t(std::lround(ms * kSoundRate / 1000.0)), 0.0f), m_noise(seed)
    {
    }

    size_t size() const { return m_samples.size(); }

    // Damped resonances struck at `atMs`: each rises within a fraction of a millisecond (no click
    // of its own) and decays exponentially.
    void strike(double atMs, double amplitude, const std::vector<CMode>& modes)
    {
        const size_t first = sampleAt(atMs);
        for (const CMode& mode : modes) {
            const double decay = mode.decayMs / 1000.0;
            const size_t count = std::min(size() - first, size_t(decay * 9 * kSoundRate) + 1);
            const double rise = 0.00015;
            for (size_t i = 0; i < count; ++i) {
                const double t = double(i) / kSoundRate;
                const double envelope = (1 - std::exp(-t / rise)) * std::exp(-t / decay);
                m_samples[first + i] += float(amplitude * mode.gain * envelope * std::sin(kTwoPi * mode.hz * t));
            }
        }
    }

    // The pressure pulse of a contact lasting `widthMs`: the derivative of a half-sine force, a
    // single up-and-down swing whose spectrum reaches up to about 1/width.
    void pulse(double atMs, double amplitude, double widthMs)
    {
        const size_t first = sampleAt(atMs);
        const double width = widthMs / 1000.0;
        const size_t count = std::min(size() - first, size_t(width * kSoundRate) + 1);
        for (size_t i = 0; i < count; ++i) {
            const double t = double(i) / kSoundRate;
            m_samples[first + i] += float(amplitude * std::cos(std::numbers::pi * t / width));
        }
    }

    // Noise in the band [lowHz, highHz], starting at `atMs` with an envelope that rises within
    // `riseMs` and decays with `decayMs`; `roughHz` > 0 chops it at that rate (stick and slip).
    void noise(double atMs, double amplitude, double lowHz, double highHz, double riseMs, double decayMs,
               double roughHz = 0)
    {
        CBandPass band(lowHz, highHz);
        const size_t first = sampleAt(atMs);
        const size_t count = std::min(size() - first, size_t((riseMs + decayMs * 8) / 1000.0 * kSoundRate) + 1);
        for (size_t i = 0; i < count; ++i) {
            const double t = double(i) / kSoundRate;
            double envelope = (1 - std::exp(-t / (riseMs / 1000.0 + 1e-6))) * std::exp(-t / (decayMs / 1000.0));
            if (roughHz > 0)
                envelope *= 0.55 + 0.45 * std::sin(kTwoPi * roughHz * t + 1.3 * std::sin(kTwoPi * 37 * t));
            m_samples[first + i] += float(amplitude * envelope * band.step(white()));
        }
    }

    // A ball rolling along a channel or a floor from `atMs` for `lengthMs`: a low rumble whose
    // loudness follows the ball's turns (`turnsHz` falling to `endTurnsHz` as it slows), fading
    // in and out.
    void roll(double atMs, double lengthMs, double amplitude, double lowHz, double highHz, double turnsHz,
              double endTurnsHz)
    {
        // Two sections: the rumble of a rolling ball has little above its band.
        CBandPass band(lowHz, highHz), band2(lowHz, highHz);
        const size_t first = sampleAt(atMs);
        const size_t count = std::min(size() - first, size_t(lengthMs / 1000.0 * kSoundRate));
        double phase = 0;
        for (size_t i = 0; i < count; ++i) {
            const double x = double(i) / double(count);
            const double rate = turnsHz + (endTurnsHz - turnsHz) * x;
            phase += kTwoPi * rate / kSoundRate;
            const double fade = std::min(1.0, x * 12) * std::pow(1 - x, 1.5);
            const double turn = 0.7 + 0.3 * std::sin(phase);
            m_samples[first + i] += float(amplitude * fade * turn * band2.step(band.step(white())));
        }
    }

    // The samples scaled to peak at `level`, the last 4 ms faded to silence, rounded to 16 bits.
    std::vector<int16_t> finish(float level)
    {
        const size_t fade = std::min(size(), size_t(kSoundRate / 250));
        for (size_t i = 0; i < fade; ++i)
            m_samples[size() - 1 - i] *= float(i) / float(fade);
        float peak = 0;
        for (float s : m_samples)
            peak = std::max(peak, std::fabs(s));
        const double scale = peak > 0 ? level * 32767.0 / peak : 0;
        std::vector<int16_t> out(size());
        for (size_t i = 0; i < size(); ++i)
            out[i] = int16_t(std::lround(m_samples[i] * scale));
        return out;
    }

    // A uniform value in [-1, 1) of the canvas's own sequence.
    double white() { return double(m_noise() >> 8) / double(1u << 23) - 1.0; }

private:
    // A second-order band-pass of constant peak gain (bilinear transform of the analogue
    // prototype), centred on the geometric mean of the band's edges.
    class CBandPass {
    public:
        CBandPass(double lowHz, double highHz)
        {
            const double centre = std::sqrt(lowHz * highHz);
            const double q = centre / std::max(1.0, highHz - lowHz);
            const double w = kTwoPi * centre / kSoundRate;
            const double alpha = std::sin(w) / (2 * q);
            const double a0 = 1 + alpha;
            m_b0 = alpha / a0;
            m_a1 = -2 * std::cos(w) / a0;
            m_a2 = (1 - alpha) / a0;
        }
        double step(double x)
        {
            const double y = m_b0 * x - m_b0 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
            m_x2 = m_x1;
            m_x1 = x;
            m_y2 = m_y1;
            m_y1 = y;
            return y;
        }

    private:
        double m_b0 = 0, m_a1 = 0, m_a2 = 0;
        double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
    };

    size_t sampleAt(double ms) const { return std::min(size(), size_t(std::lround(ms * kSoundRate / 1000.0))); }

    std::vector<float> m_samples;
    std::mt19937 m_noise;
};

// Two resin balls meeting with `strength` 0 (a touch) to 1 (a break): the contact shortens from
// 0.35 to 0.1 ms as the strength grows, so a hard hit reaches higher and its upper resonances
// ring louder.
void ballClick(CSoundCanvas& c, double atMs, double amplitude, double strength, double detune = 1)
{
    const double width = 0.35 - 0.25 * strength;
    c.pulse(atMs, amplitude, width);
    c.noise(atMs, amplitude * 0.5, 2500 * detune, 9000, 0.02, 0.6 + 0.4 * (1 - strength));
    c.strike(atMs, amplitude * 0.6,
             {{3350 * detune, 1.0, 14},
              {5150 * detune, 0.45 + 0.4 * strength, 9},
              {7480 * detune, 0.2 + 0.45 * strength, 6},
              {9870 * detune, 0.1 + 0.35 * strength, 4}});
}

// The wooden rail behind a rubber cushion, sounding when a ball presses the cushion.
const std::vector<CMode> kRailModes = {
    {142, 1.0, 70}, {263, 0.7, 48}, {431, 0.45, 32}, {716, 0.25, 20}, {1180, 0.12, 11}};

void cushionThump(CSoundCanvas& c, double strength, double pitch)
{
    std::vector<CMode> modes = kRailModes;
    for (CMode& m : modes)
        m.hz *= pitch;
    c.pulse(0, 0.8, 4.5 - 2 * strength);
    c.noise(0, 0.35, 120, 1600, 0.3, 4);
    c.strike(0.4, 0.9, modes);
    // The ball's own faint tick against the rubber.
    c.strike(0.2, 0.08 + 0.08 * strength, {{3350, 1, 5}, {5150, 0.5, 3}});
}

// The leather tip on the cue ball, and the maple shaft ringing behind it.
const std::vector<CMode> kShaftModes = {{384, 1.0, 28}, {1052, 0.55, 16}, {2061, 0.3, 9}, {3410, 0.15, 5}};

void cueStrike(CSoundCanvas& c, double strength)
{
    c.pulse(0, 1.0, 1.0 - 0.3 * strength);
    c.noise(0, 0.4, 700, 4200, 0.05, 1.4);
    c.strike(0.1, 0.5 + 0.2 * strength, {{2230, 1.0, 7}, {3540, 0.5, 5}});
    c.strike(0.2, 0.35, kShaftModes);
}

void miscue(CSoundCanvas& c)
{
    // The tip skids off the ball: stick and slip of chalk on resin...
    c.noise(0, 2.2, 1400, 5200, 1.5, 12, 190);
    // ...a glancing knock of the ball, weaker than a true strike...
    c.pulse(6, 0.45, 0.8);
    c.strike(6, 0.25, {{2230, 1.0, 6}, {3540, 0.4, 4}});
    // ...and the cue, free of the ball, rattling in the bridge hand.
    std::vector<CMode> shaft = kShaftModes;
    for (CMode& m : shaft)
        m.decayMs *= 2.2;
    c.strike(7, 0.55, shaft);
    c.noise(40, 0.12, 300, 2500, 4, 25, 23);
}

// The ball drops over the pocket's jaw into the leather pocket, then runs down the return
// channel; `intoTray` ends with a knock on the balls already in the tray, else on the tray's end.
void pocketDrop(CSoundCanvas& c, bool intoTray)
{
    c.strike(0, 0.12, {{3350, 1, 6}, {5150, 0.4, 4}}); // the jaw
    c.pulse(60, 0.8, 4);                               // into the leather
    c.noise(60, 0.3, 90, 900, 0.8, 9);
    c.strike(61, 0.9, {{108, 1.0, 60}, {187, 0.7, 42}, {322, 0.4, 25}, {560, 0.2, 14}});
    // Down the channel: a rumble that slows, with the ticks of the channel's joints.
    c.roll(230, 1050, 2.2, 180, 1100, 13, 7);
    for (double t = 380; t < 1150; t += 170 + 0.1 * (t - 380))
        c.strike(t, 0.08, {{640, 1, 9}, {1400, 0.5, 5}});
    if (intoTray) {
        ballClick(c, 1300, 1.2, 0.35, 0.97);
        ballClick(c, 1365, 0.5, 0.2, 1.02);
    } else {
        c.pulse(1300, 0.6, 2.5);
        c.strike(1300, 0.7, {{248, 1.0, 45}, {530, 0.6, 28}, {905, 0.3, 15}});
    }
}

// A ball off the table, onto a wooden floor: heavy landing, bounces shortening by the floor's
// restitution, then a roll away.
void floorBounce(CSoundCanvas& c)
{
    const std::vector<CMode> floor = {{68, 1.0, 90}, {121, 0.8, 65}, {207, 0.55, 42}, {352, 0.3, 26}, {610, 0.15, 14}};
    double at = 0, gap = 450, loud = 1.0;
    for (int bounce = 0; bounce < 6; ++bounce) {
        c.pulse(at, loud * 0.9, 2.2);
        c.noise(at, loud * 0.3, 80, 1200, 0.3, 5);
        c.strike(at + 0.3, loud, floor);
        c.strike(at + 0.2, loud * 0.12, {{3350, 1, 6}, {5150, 0.4, 4}});
        at += gap;
        gap *= 0.55;
        loud *= 0.55;
    }
    c.roll(at, 900, 0.3, 90, 700, 9, 4);
}

// A jumping ball landing on the slate through the cloth.
void slateLanding(CSoundCanvas& c)
{
    const std::vector<CMode> slate = {{183, 1.0, 38}, {311, 0.75, 26}, {524, 0.45, 16}, {880, 0.2, 9}};
    c.pulse(0, 0.8, 2.6);
    c.noise(0, 0.25, 150, 1500, 0.3, 3);
    c.strike(0.3, 1.0, slate);
    c.pulse(62, 0.3, 2.2);
    c.strike(62.3, 0.32, slate);
}

// Soft-mallet bars (tuned, as a marimba's, to partials 1 : 4 : 10).
void barNote(CSoundCanvas& c, double atMs, double hz, double amplitude, double decayMs, bool tremolo = false)
{
    c.noise(atMs, amplitude * 0.08, hz * 0.8, hz * 6, 0.5, 3);
    if (!tremolo) {
        c.strike(atMs, amplitude, {{hz, 1.0, decayMs}, {hz * 4, 0.22, decayMs * 0.3}, {hz * 10, 0.05, decayMs * 0.1}});
        return;
    }
    // The vibraphone's motor: the loudness of the fundamental swells at 5.5 Hz.
    c.strike(atMs, amplitude, {{hz, 0.8, decayMs}, {hz + 5.5, 0.25, decayMs}, {hz * 4, 0.18, decayMs * 0.35}});
}

void foulCue(CSoundCanvas& c)
{
    // Two low notes falling a minor third: plainly "no", without a buzzer's rasp.
    barNote(c, 0, 220.0, 1.0, 260);
    barNote(c, 190, 185.0, 1.0, 380);
}

void turnChime(CSoundCanvas& c)
{
    barNote(c, 0, 659.3, 0.8, 420, true);
    barNote(c, 110, 987.8, 0.6, 480, true);
}

// The balls gathered into the wooden triangle: a flurry of soft clicks settling, and the rack's
// knock on the cloth at both ends.
void racking(CSoundCanvas& c)
{
    const std::vector<CMode> rack = {{296, 1.0, 30}, {655, 0.6, 18}, {1210, 0.3, 9}};
    c.pulse(0, 0.5, 2.5);
    c.strike(0.2, 0.6, rack);
    double at = 90;
    for (int i = 0; i < 16; ++i) {
        const double strength = 0.15 + 0.25 * (0.5 + 0.5 * c.white());
        ballClick(c, at, 0.35 + 0.2 * strength, strength, 0.96 + 0.04 * c.white());
        at += 18 + 30 * (0.5 + 0.5 * c.white()) + 2.5 * i;
    }
    c.pulse(at + 60, 0.45, 2.5);
    c.strike(at + 60.2, 0.5, rack);
}

void menuTick(CSoundCanvas& c, double hz, double amplitude)
{
    c.pulse(0, amplitude, 0.3);
    c.strike(0, amplitude, {{hz, 1.0, 4}, {hz * 1.71, 0.5, 2.5}});
}

template <class Make>
CGeneratedSound make(std::string file, std::string event, double ms, uint32_t seed, Make&& body,
                     float level = kSoundPeak)
{
    CSoundCanvas canvas(ms, seed);
    body(canvas);
    return {std::move(file), std::move(event), float(ms), level, canvas.finish(level)};
}

} // namespace SoundSynth

std::vector<CGeneratedSound> gameSounds()
{
    using namespace SoundSynth;
    std::vector<CGeneratedSound> sounds;
    // Ball on ball, from a touch to a break.
    const std::pair<const char*, double> clicks[] = {{"ball_ball_soft.wav", 0.15},
                                                     {"ball_ball_medium.wav", 0.45},
                                                     {"ball_ball_firm.wav", 0.7},
                                                     {"ball_ball_hard.wav", 1.0}};
    uint32_t seed = 1;
    for (const auto& [file, strength] : clicks)
        sounds.push_back(
            make(file, "ball_ball", 160, seed++, [s = strength](CSoundCanvas& c) { ballClick(c, 0, 1, s); }));
    sounds.push_back(
        make("ball_rail_long.wav", "ball_rail", 420, seed++, [](CSoundCanvas& c) { cushionThump(c, 0.6, 1.0); }));
    sounds.push_back(
        make("ball_rail_short.wav", "ball_rail", 420, seed++, [](CSoundCanvas& c) { cushionThump(c, 0.3, 1.12); }));
    sounds.push_back(make("pocket_tray.wav", "Ball_Pit", 1600, seed++, [](CSoundCanvas& c) { pocketDrop(c, true); }));
    sounds.push_back(
        make("pocket_return.wav", "Ball_Pit", 1600, seed++, [](CSoundCanvas& c) { pocketDrop(c, false); }));
    sounds.push_back(make("ball_floor.wav", "Ball_Out", 2200, seed++, [](CSoundCanvas& c) { floorBounce(c); }));
    sounds.push_back(make("cue_hit_soft.wav", "Cue_Ball", 260, seed++, [](CSoundCanvas& c) { cueStrike(c, 0.3); }));
    sounds.push_back(make("cue_hit_firm.wav", "Cue_Ball", 260, seed++, [](CSoundCanvas& c) { cueStrike(c, 0.9); }));
    sounds.push_back(make("miscue.wav", "Miscue", 420, seed++, [](CSoundCanvas& c) { miscue(c); }));
    sounds.push_back(make("ball_slate.wav", "Ball_Slate", 330, seed++, [](CSoundCanvas& c) { slateLanding(c); }));
    sounds.push_back(make(
        "foul.wav", "Foul", 1700, seed++, [](CSoundCanvas& c) { foulCue(c); }, 0.45f));
    sounds.push_back(make("racking.wav", "Racking", 1300, seed++, [](CSoundCanvas& c) { racking(c); }));
    sounds.push_back(make(
        "turn_start.wav", "Turn_Start", 1800, seed++, [](CSoundCanvas& c) { turnChime(c); }, 0.3f));
    sounds.push_back(make(
        "menu_click.wav", "Menu_Click", 60, seed++, [](CSoundCanvas& c) { menuTick(c, 1850, 1); }, 0.5f));
    sounds.push_back(make(
        "menu_hover.wav", "Menu_Hover", 40, seed++, [](CSoundCanvas& c) { menuTick(c, 2700, 0.4); }, 0.35f));
    return sounds;
}

std::vector<uint8_t> waveFileOf(const std::vector<int16_t>& samples)
{
    CByteWriter bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t s : samples)
        bytes.i16(s);
    return Testing::pcmWave(1, kSoundRate, 16, bytes.take());
}

} // namespace Tk3D::PoolData
