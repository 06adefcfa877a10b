// The world's outward effects on the device: the sound events, the commentary lines and the music
// (game/world/Commentary_win.cpp, SoundEvents_win.cpp), the localised texts, the cue, the cue tip's
// aim spot on the balls, the markers and the special-action line (WorldTargets_win.cpp), the pages,
// the "savegame" button and the statistics page of the user interface, the input capture with the cursor, and the
// world's on-screen texts. startWorld installs it on the world.
#pragma once

#include "game/pool/WorldEffects.h"

namespace Tk3D {

class CDeviceWorldEffects : public IWorldEffects {
public:
    void playSound(const std::string& name, const CMatrix& at, float volume) override;
    void showMessage(const std::string& key, const std::vector<std::string>& arguments) override;
    std::string getText(const std::string& key) override;
    // One line appended to the error log, in its form: "## date # time ## JWorld # line".
    void writeLog(const std::string& line) override;
    void clearMessages() override;
    bool commentaryEmpty() override;
    void updateMessages() override;
    void updateMusic() override;
    void setCueVisible(bool visible) override;
    void setCueTipMap(JBall& ball, bool shown) override;
    void showPage(const std::string& name) override;
    void setSaveGameEnabled(bool enabled) override;
    void captureInput(bool captured) override;
    void showCursor(bool shown) override;
    void loadRoom() override;
    // With the world's font (nothing before the world made it, or while it has no font).
    void drawText(int32_t x, int32_t y, uint32_t colour, const char* text) override;
    std::string frameTimesText() override;
    // game/world/WorldTargets_win.cpp
    void setMarkerColour(JNode& marker, const CVector4f& colour) override;
    void hideTargetActions() override;
    void showTargetActions(const std::string& text, bool withPrevNext) override;
    std::string actionKeyName(uint32_t code) override;
    IScoreTable* statsTable() override;
    void releaseStatsTable() override;
    void showStatsPage(const std::string& gameType) override;
};

// The one instance the world uses.
CDeviceWorldEffects& deviceWorldEffects();

} // namespace Tk3D
