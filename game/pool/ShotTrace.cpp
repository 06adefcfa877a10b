/*
 * Turns changes of the world's state, sampled at each update call, into trace lines. The balls'
 * text that shotEnded keeps is used by the next update that sees the shot over; without it, update
 * takes the balls as they stand then. A shot that starts and ends between two updates leaves no
 * line.
 */
#include "game/pool/ShotTrace.h"

#include "game/pool/Ball.h"
#include "game/pool/World.h"

namespace Tk3D {

std::string traceName(std::string name)
{
    for (char& c : name)
        if (c == ' ' || c == '\r' || c == '\n')
            c = '_';
    return name.empty() ? std::string("-") : name;
}

std::string traceList(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ",") + traceName(name);
    return out.empty() ? std::string("-") : out;
}

void CShotTrace::shotEnded()
{
    if (m_running)
        m_endBalls = ballStatesText();
}

std::string CShotTrace::update(const JWorld& world, int frame)
{
    const bool now = world.state == kStateShotRunning;
    std::string line;
    if (now && !m_running) {
        line = "strike frame=" + std::to_string(frame) + " n=" + std::to_string(m_shots + 1) +
               " by=" + (world.striker ? "here" : "there") + ballStatesText();
    } else if (!now && m_running) {
        // The strike line showed m_shots + 1 without counting, so both lines of a shot carry the
        // same n.
        line = "shot frame=" + std::to_string(frame) + " n=" + std::to_string(++m_shots) +
               " state=" + std::to_string(world.state) + m_endBalls.value_or(ballStatesText()) +
               " inhand=" + std::to_string(world.ballInHandMode) + " offers=" + traceList(world.specialActions) +
               " comment=" + traceList(world.shotMessageKeys);
    }
    // Cleared at both changes, so one shot's balls cannot reach the next shot's line.
    if (now != m_running)
        m_endBalls.reset();
    m_running = now;
    return line;
}

} // namespace Tk3D
