// A recorder of the world's outward effects for tests: every sound, commentary line, message to
// the other computer and score-table change is kept in order, as values and as one line of text
// each. Install it with JWorld::setEffects and JWorld::setSenders; hasScoreTable decides whether a
// score table is shown.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/pool/WorldEffects.h"

namespace Tk3D::Testing {

class CEffectsRecorder : public IWorldEffects, public IWorldSenders, public IScoreTable {
public:
    struct CSound {
        std::string name;
        CVector3f at;
        float volume;
    };

    // IWorldEffects
    void playSound(const std::string& name, const CMatrix& at, float volume) override;
    void showMessage(const std::string& key, const std::vector<std::string>& arguments) override;
    std::string getText(const std::string& key) override;
    void writeLog(const std::string& line) override { log.push_back("log " + line); }
    IScoreTable* statsTable() override { return hasScoreTable ? this : nullptr; }
    void clearMessages() override { log.push_back("clear messages"); }
    void setCueVisible(bool visible) override;
    void setCueTipMap(JBall& ball, bool shown) override;
    void showPage(const std::string& name) override { log.push_back("page " + name); }
    void setSaveGameEnabled(bool enabled) override { saveGameEnabled = enabled; }
    void captureInput(bool captured) override { inputCaptured = captured; }
    bool commentaryEmpty() override { return !commentaryQueued; }
    void updateMessages() override { log.push_back("update messages"); }
    void updateMusic() override { log.push_back("update music"); }
    void showCursor(bool shown) override { log.push_back(shown ? "show cursor" : "hide cursor"); }
    void loadRoom() override { log.push_back("load room"); }
    void releaseStatsTable() override { log.push_back("release stats table"); }
    void drawText(int32_t x, int32_t y, uint32_t colour, const char* text) override;
    std::string frameTimesText() override { return frameTimes; }
    void setMarkerColour(JNode& marker, const CVector4f& colour) override { markerColours[&marker] = colour; }
    void hideTargetActions() override { targetActionsShown = false; }
    void showTargetActions(const std::string& text, bool withPrevNext) override
    {
        targetActionsShown = true;
        targetActionText = text;
        targetActionPrevNext = withPrevNext;
    }
    void showStatsPage(const std::string& gameType) override { log.push_back("stats page " + gameType); }
    std::string actionKeyName(uint32_t code) override
    {
        const auto it = keyNames.find(code);
        return it == keyNames.end() ? std::string() : it->second;
    }

    // IWorldSenders
    void sendBallPocketEvent(const JBall& ball, const JPocket* pocket) override;
    void sendBallLineEvent(const JBallClass& ballClass, BallLine kind) override;
    void sendBallTouchEvent(const JBallClass& a, const JBallClass& b) override;
    void sendSpecialAction(const std::string& name, bool performed) override;
    void sendUpdateHitParams(bool guaranteed) override;
    void sendUpdateBall(const JBall& ball, bool guaranteed) override;
    void sendStrike() override;
    void sendSync(bool shotEnded) override;

    // IScoreTable
    void setCellText(int row, int column, const std::string& text) override;
    void setSelectedRow(int row) override;

    void clear();

    // Every effect as a line: "sound NAME", "message KEY ARG...", "send pocket BALL POCKET",
    // "send centerline CLASS", "send rail CLASS", "send touch A B", "send action NAME" (or
    // "send action performed NAME"), "send hit guaranteed" (or "frequent"), "send ball ID
    // guaranteed" (or "frequent"), "send strike", "send sync FLAG", "clear messages", "hide cue",
    // "page NAME", "cell ROW COLUMN TEXT", "select ROW", "log LINE", "update messages",
    // "update music", "show cursor", "hide cursor", "load room", "release stats table",
    // "stats page TYPE", "text X Y COLOUR TEXT" (the colour in hexadecimal, as 80FF00FF).
    std::vector<std::string> log;
    std::vector<CSound> sounds;
    // Score table cells by (row, column) and the selected row (-2 until one is selected).
    bool hasScoreTable = false;
    std::map<std::pair<int, int>, std::string> cells;
    int selectedRow = -2;
    // The world's presentation as the last calls left it: the cue shown, the balls carrying the
    // cue tip spot, the "savegame" button, the input captured (the cursor hidden).
    bool cueVisible = true;
    std::set<const JBall*> cueTipBalls;
    bool saveGameEnabled = false;
    bool inputCaptured = false;
    // Whether a commentary line is queued (commentaryEmpty answers the opposite).
    bool commentaryQueued = false;
    // Called with every sound as it is recorded (tests read the state that made it).
    std::function<void(const CSound&)> onSound;
    // What frameTimesText answers.
    std::string frameTimes = "frame times";
    // The markers' last colours, and the special-action line as the last calls left it.
    std::map<const JNode*, CVector4f> markerColours;
    bool targetActionsShown = false;
    std::string targetActionText;
    bool targetActionPrevNext = false;
    // Localised texts; keys without an entry are their own text.
    std::map<std::string, std::string> texts;
    // The controls bound to actions by application code; codes without an entry are unbound.
    std::map<uint32_t, std::string> keyNames;
};

} // namespace Tk3D::Testing
