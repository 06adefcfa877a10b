// The shots of a match as lines of the world trace (game/main/WorldTrace_win.h describes the
// trace): a "strike" line when a shot starts, struck here or on the other machine, and a "shot" line
// with every ball and the judgement once it has ended. Two copies of one network game write the
// same "shot" lines: the balls are those the shot left, taken as the world leaves the shot's state
// (JWorld::onShotEnd), before the next turn's own actions run at one copy only (the lift of a cue
// ball in hand off a ball it touches moves it there, and no message tells the other copy).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Tk3D {

class JWorld;

// A name as one field of a trace line: blanks and line breaks (of a text shown in lines) become '_';
// "-" for an empty name.
std::string traceName(std::string name);
// Names joined by commas, each as traceName gives it; "-" for none.
std::string traceList(const std::vector<std::string>& names);

class CShotTrace {
public:
    // The world leaves the running shot's state: its balls as the shot left them.
    void shotEnded();
    // After a frame: the line of the shot that started or ended in it ("" when none did).
    std::string update(const JWorld& world, int frame);
    // The shots ended so far.
    int shots() const { return m_shots; }

private:
    bool m_running = false;
    int m_shots = 0;
    std::optional<std::string> m_endBalls; // the balls at the end of the running shot, once it ended
};

} // namespace Tk3D
