// The layered images of the game's menus (folder "ui"), read by the description "ui/all.ui": the
// start menu, its pages on the right, the pop-ups in the middle, the in-game menu, the statistics,
// the target-action line and the subtitle line. Every image is 640 x 480 document pixels, which the
// pages stretch over the whole screen, so the 3D scene shows wherever no panel lies.
//
// Texts are keys ("menu_newgame"), localised per image by the section "ui" of
// "locale/strings.txt". A button "play" is a hit area with the plate "play", the rims "play_over"
// and "play_press", the label "play_label" over them and, where the game disables it, the veil
// "play_disabled" over both; a radio item "9ball" has the marker "9ball_select"; a table "table0"
// has the text cells "table0_0_<c>" and "table0_1_<c>" (the selected row's colour) and the row hit
// area "table0_line_0".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tk3D::PoolData {

struct CMenuImage {
    std::string file;               // in folder "ui"
    std::vector<uint8_t> bytes;     // the PSD file
    std::vector<std::string> texts; // the keys its text layers show, in layer order
};

constexpr int32_t kMenuWidth = 640, kMenuHeight = 480;

// The colours a screenshot finds the menus by (0xRRGGBB): the buttons' plates at their middle row,
// the panels' top and bottom rows before blending (panels are drawn at alpha kPanelAlpha).
constexpr uint32_t kButtonPlate = 0x7A4B26;
constexpr uint32_t kPanelTop = 0x1E4034, kPanelBottom = 0x0B1913;
constexpr uint8_t kPanelAlpha = 230;
// The gold of the headings and of the panels' rims; the cream of the labels and the pop-ups' texts.
constexpr uint32_t kGold = 0xE8C170;
constexpr uint32_t kCream = 0xF4E9CF;

// A pop-up's panel in the middle of the screen (document pixels), and where its heading and texts
// begin and how far they run, inside the panel's rim.
constexpr int32_t kPopupX = 170, kPopupY = 150, kPopupW = 300, kPopupH = 180;
constexpr int32_t kPopupTextX = 190, kPopupTextW = 260;

// Where the start menu's buttons lie (document pixels): x, width, height, the first top and the step.
constexpr int32_t kStartButtonX = 44, kStartButtonW = 160, kStartButtonH = 34, kStartButtonTop = 112,
                  kStartButtonStep = 46;

// The game settings page's rows of three choices (cue, table, room; document pixels): each row's
// label at its top, its items kChoiceBelowLabel lower, the first at kChoiceX, kChoiceStep apart,
// kChoiceW x kChoiceH each; the room row's top.
constexpr int32_t kChoiceX = 272, kChoiceStep = 110, kChoiceW = 96, kChoiceH = 30, kChoiceBelowLabel = 24,
                  kRoomRowTop = 288;

// The statistics panel of the match pages (document pixels): left, top, width and height.
constexpr int32_t kStatsPanelX = 12, kStatsPanelY = 12, kStatsPanelW = 264, kStatsPanelH = 72;
// The lines under the table, in the lower left corner, clear of the middle of the view, where the
// cue ball (also seen close up), the ball aimed at and the cue lie while a player aims: the
// target-action line's box,
// and the commentary's line, the box of the newest line's text while the target-action line
// shows (each older line stands one line's height higher; the commentary drops by that height
// into the target-action line's place while that is hidden).
constexpr int32_t kTargetFieldX = 8, kTargetFieldY = 458, kTargetFieldW = 270, kTargetFieldH = 20;
constexpr int32_t kCommentX = 16, kCommentY = 434, kCommentW = 220, kCommentH = 22;

std::vector<CMenuImage> menuImages();

} // namespace Tk3D::PoolData
