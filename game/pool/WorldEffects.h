// What the game world does outside the simulation: sounds, on-screen commentary, the in-game score
// table, the localised texts and the world's presentation (the cue, the pages, the input capture).
// Messages to the other computer go through IWorldSenders. The rules, the balls and the physics
// reach all of it through this one interface, so the simulation stays portable and a test sees
// every outward effect by installing a recorder.
//
// The default (JWorld without an installed interface) does nothing: no sound, no text, no score
// table, and texts are their keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/pool/WorldSenders.h"

namespace Tk3D {

class JNode;

// The in-game score table.
class IScoreTable {
public:
    virtual void setCellText(int row, int column, const std::string& text) = 0;
    // -1 selects no row.
    virtual void setSelectedRow(int row) = 0;

protected:
    ~IScoreTable() = default;
};

class IWorldEffects {
public:
    virtual ~IWorldEffects() = default;

    // Plays one sound of the sound-event list `name` ("Ball_Pit", "ball_rail", ...) at `at` (scene
    // units) with `volume`.
    virtual void playSound(const std::string& name, const CMatrix& at, float volume) {}
    // Shows the commentary of key "comm_" + key with the arguments substituted.
    virtual void showMessage(const std::string& key, const std::vector<std::string>& arguments) {}
    // The localised text of a key; the key itself when there is none.
    virtual std::string getText(const std::string& key) { return key; }
    // A line for the game's log: something refused that a player does not need to see.
    virtual void writeLog(const std::string& line) {}
    // The in-game statistics table, or null when none is shown.
    virtual IScoreTable* statsTable() { return nullptr; }
    // Clears the on-screen commentary lines.
    virtual void clearMessages() {}
    // Whether no commentary line is queued.
    virtual bool commentaryEmpty() { return true; }
    // The frame's advance of the commentary lines and of the music.
    virtual void updateMessages() {}
    virtual void updateMusic() {}

    // ---- The world's presentation -------------------------------------------------------------
    // Shows or hides the cue model.
    virtual void setCueVisible(bool visible) {}
    // Binds the cue tip's aim spot ("cueTipMap") on the ball's material, or takes it off.
    virtual void setCueTipMap(JBall& ball, bool shown) {}
    // Shows a page of the user interface ("page_ingame", "page_ingame_menu", ...).
    virtual void showPage(const std::string& name) {}
    // Enables or disables the in-game "savegame" button.
    virtual void setSaveGameEnabled(bool enabled) {}
    // Takes the mouse and keyboard for the game (action-map mode) or gives them back to the
    // system; the system cursor is shown exactly when the game does not capture.
    virtual void captureInput(bool captured) {}
    // Shows or hides the system cursor.
    virtual void showCursor(bool shown) {}
    // Loads room and table for the current selections (the device half's JWorld::loadRoom).
    virtual void loadRoom() {}
    // Releases the in-game statistics table.
    virtual void releaseStatsTable() {}

    // ---- On-screen text -----------------------------------------------------------------------
    // Draws the zero-terminated `text` with the world's font, its top-left corner at pixel (x, y),
    // unclipped, in `colour` (ARGB).
    virtual void drawText(int32_t x, int32_t y, uint32_t colour, const char* text) {}
    // The application's line of frame times ("FPS Med: ..."); empty without an application.
    virtual std::string frameTimesText() { return {}; }
    // ---- Targets and markers --------------------------------------------------------------------
    // Writes `colour` (r, g, b, a) into the diffuse, ambient and emissive colours of the material
    // "Mtl" of a marker scene (ballMover, goalArrow, goalArrow2); its specular colour and power stay.
    virtual void setMarkerColour(JNode& marker, const CVector4f& colour) {}
    // The special-action line at the bottom of the view: hidden (every frame starts so), or shown
    // with the text of the offered action, and with the previous/next arrows when more than one is
    // offered. An unchanged text is not rebuilt.
    virtual void hideTargetActions() {}
    virtual void showTargetActions(const std::string& text, bool withPrevNext) {}
    // The name of the control bound to the action of an application code, as the player reads it;
    // empty when it is unbound.
    virtual std::string actionKeyName(uint32_t code) { return {}; }

    // Makes the statistics page of the game's type current and keeps its table.
    virtual void showStatsPage(const std::string& gameType) {}
};

} // namespace Tk3D
