#include "data/generator/MenuImages.h"

#include <array>
#include <cmath>
#include <functional>
#include <utility>

#include "engine/psd/tests/PSDWriter.h"

namespace Tk3D::PoolData {

namespace {

using Testing::CPSDTestLayer;

constexpr uint32_t kGrey = 0x9A9A9A, kFieldBack = 0x06100C;
constexpr uint32_t kPlateTop = 0x9A6434, kPlateBottom = 0x5A3418; // kButtonPlate between them
constexpr uint32_t kPressRim = 0x2A160A;
constexpr uint32_t kDisabledVeil = 0x3A3A3A;
// The buttons along the bottom of a page: the first one's left edge, their top and height.
constexpr int32_t kBackX = 268, kBottomY = 410, kBottomH = 30;
constexpr float kLabelSize = 16, kHeadingSize = 22, kCellSize = 14;

uint8_t channelOf(uint32_t rgb, int shift)
{
    return uint8_t(rgb >> shift & 0xFF);
}

uint8_t blend(uint32_t a, uint32_t b, int shift, float t)
{
    return uint8_t(std::lround(float(channelOf(a, shift)) * (1 - t) + float(channelOf(b, shift)) * t));
}

// A layer painted pixel by pixel (ARGB); rows of few colours pack into a few bytes each.
CPSDTestLayer paintedLayer(const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h,
                           const std::function<uint32_t(int32_t, int32_t)>& argb)
{
    CPSDTestLayer layer = Testing::solidLayer(name, x, y, w, h, {0, 0, 0, 0});
    for (Testing::CPSDTestChannel& channel : layer.channels) {
        const int shift = channel.id < 0 ? 24 : 16 - 8 * channel.id;
        std::vector<std::vector<uint8_t>> rows;
        std::vector<uint8_t> row(static_cast<size_t>(w));
        for (int32_t py = 0; py < h; ++py) {
            for (int32_t px = 0; px < w; ++px)
                row[size_t(px)] = channelOf(argb(px, py), shift);
            rows.push_back(Testing::packBitsRow(row));
        }
        channel.data = Testing::runLengthChannel(rows);
    }
    return layer;
}

// The colour from `top` to `bottom` at row py of h, with alpha.
uint32_t gradientAt(uint32_t top, uint32_t bottom, int32_t py, int32_t h, uint8_t alpha)
{
    const float t = h > 1 ? float(py) / float(h - 1) : 0.0f;
    return uint32_t(alpha) << 24 | uint32_t(blend(top, bottom, 16, t)) << 16 | uint32_t(blend(top, bottom, 8, t)) << 8 |
           blend(top, bottom, 0, t);
}

bool onRim(int32_t px, int32_t py, int32_t w, int32_t h, int32_t thickness)
{
    return px < thickness || py < thickness || px >= w - thickness || py >= h - thickness;
}

std::array<uint8_t, 4> argbOf(uint32_t rgb, uint8_t alpha = 255)
{
    return {alpha, channelOf(rgb, 16), channelOf(rgb, 8), channelOf(rgb, 0)};
}

// One image being drawn: layers bottom-most first, hit areas, and the keys of its texts.
class CImageBuilder {
public:
    explicit CImageBuilder(std::string file) : m_file(std::move(file)), m_psd(kMenuWidth, kMenuHeight) {}

    // A translucent panel with a gold rim.
    void panel(const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        add(paintedLayer(name, x, y, w, h, [w, h](int32_t px, int32_t py) {
            return onRim(px, py, w, h, 2) ? 0xFF000000 | kGold
                                          : gradientAt(kPanelTop, kPanelBottom, py, h, kPanelAlpha);
        }));
    }
    // A rim of `thickness` around the box, transparent inside.
    void frame(const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rgb, int32_t thickness)
    {
        add(paintedLayer(name, x, y, w, h, [=](int32_t px, int32_t py) {
            return onRim(px, py, w, h, thickness) ? 0xFF000000 | rgb : 0u;
        }));
    }
    void box(const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rgb, uint8_t alpha)
    {
        add(Testing::solidLayer(name, x, y, w, h, argbOf(rgb, alpha)));
    }
    // The field of an input line "name": a dark box with a thin rim and the text line.
    void inputField(int32_t x, int32_t y, int32_t w)
    {
        box("name_field", x, y, w, 28, kFieldBack, 230);
        frame("name_rim", x, y, w, 28, kGold, 1);
        placeholder("name", " ", x + 8, y + 2, w - 16, 24, kLabelSize, kCream);
    }
    // A text of `size` pixels in the box, its baseline a little below the box's middle.
    void text(const std::string& name, const std::string& key, int32_t x, int32_t top, int32_t w, int32_t h, float size,
              uint32_t rgb)
    {
        placeholder(name, key, x, top, w, h, size, rgb);
        m_texts.push_back(key);
    }
    // A text the game or a control replaces (a table's cell, an input line): not localised.
    void placeholder(const std::string& name, const std::string& shown, int32_t x, int32_t top, int32_t w, int32_t h,
                     float size, uint32_t rgb)
    {
        const int32_t baseline = top + (h + int32_t(std::lround(size * 0.7f))) / 2;
        add(Testing::textLayer(name, shown, x, baseline, size, top, w, h, rgb));
    }
    // A text of lines the game replaces, from the top of the box down: its first baseline one
    // text size below the box's top.
    void paragraph(const std::string& name, int32_t x, int32_t top, int32_t w, int32_t h, float size, uint32_t rgb)
    {
        add(Testing::textLayer(name, " ", x, top + int32_t(std::lround(size)), size, top, w, h, rgb));
    }
    void heading(const std::string& key, int32_t x, int32_t y, int32_t w)
    {
        text("heading", key, x, y, w, 30, kHeadingSize, kGold);
    }
    void label(const std::string& name, const std::string& key, int32_t x, int32_t y, int32_t w)
    {
        text(name, key, x, y, w, 20, kLabelSize, kCream);
    }
    void hitArea(const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        const auto fx = float(x), fy = float(y), fw = float(w), fh = float(h);
        m_psd.paths.push_back({name, Testing::polygonPath({{fx, fy}, {fx + fw, fy}, {fx + fw, fy + fh}, {fx, fy + fh}},
                                                          float(kMenuWidth), float(kMenuHeight))});
    }
    // A button: its hit area, its plate with a gold rim while hovered and a dark one while pressed,
    // its label over them and, where the game disables it, the grey veil drawn over plate and label
    // while it is disabled.
    void button(const std::string& name, const std::string& key, int32_t x, int32_t y, int32_t w, int32_t h,
                bool disabled = false)
    {
        hitArea(name, x, y, w, h);
        plate(name, x, y, w, h, nullptr);
        looks(name, x, y, w, h);
        const int32_t indent = w < 40 ? 7 : 12;
        text(name + "_label", key, x + indent, y, w - indent - 2, h, kLabelSize, kCream);
        if (disabled)
            add(Testing::solidLayer(name + "_disabled", x, y, w, h, argbOf(kDisabledVeil, 190)));
    }
    // An item of a radio group: a button and the gold frame shown while it is selected.
    void radioItem(const std::string& name, const std::string& key, int32_t x, int32_t y, int32_t w, int32_t h,
                   bool disabled)
    {
        button(name, key, x, y, w, h, disabled);
        frame(name + "_select", x - 4, y - 4, w + 8, h + 8, kGold, 2);
    }
    // A chooser: the label, "<" and ">" buttons and the text line between them, wide enough for
    // a display mode ("1280 x 1024 x 32").
    void chooser(const std::string& name, const std::string& key, int32_t y)
    {
        label(name + "_label", key, 268, y, 132);
        arrowButton(name + "_prev", 406, y, true);
        box(name + "_field", 434, y, 134, 22, kFieldBack, 200);
        placeholder(name, "-", 439, y, 126, 22, kCellSize, kGold);
        arrowButton(name + "_next", 572, y, false);
    }
    // A scroll table: a dark field, the text cells of rows 0 and 1 (row 1 in the selected colour),
    // and row 0's hit area over the whole row. Columns are (left, width) within the field.
    void table(const std::string& name, int32_t x, int32_t y, int32_t w, int32_t rows, int32_t rowHeight,
               const std::vector<std::pair<int32_t, int32_t>>& columns, float size = kCellSize)
    {
        box(name + "_field", x, y, w, rows * rowHeight + 4, kFieldBack, 200);
        for (int32_t row = 0; row < 2; ++row)
            for (size_t c = 0; c < columns.size(); ++c)
                placeholder(name + "_" + std::to_string(row) + "_" + std::to_string(c), "-", x + columns[c].first,
                            y + 2 + row * rowHeight, columns[c].second, rowHeight, size, row == 0 ? kCream : kGold);
        hitArea(name + "_line_0", x, y + 2, w, rowHeight);
    }
    // The right-hand panel of the start menu's pages, with its heading.
    void pagePanel(const std::string& headingKey)
    {
        panel("page_panel", 248, 24, 368, 432);
        heading(headingKey, 268, 34, 320);
    }
    // "back" in the lower left corner of a page and its way forward in the lower right.
    void backAndForward(const std::string& forward, const std::string& key, bool disabled = false)
    {
        button("back", "btn_back", kBackX, kBottomY, 120, kBottomH);
        button(forward, key, 476, kBottomY, 120, kBottomH, disabled);
    }
    // A pop-up in the middle of the screen with its heading.
    void popupPanel(const std::string& headingKey)
    {
        panel("popup_panel", kPopupX, kPopupY, kPopupW, kPopupH);
        heading(headingKey, kPopupTextX, 160, kPopupTextW);
    }

    CMenuImage finish() { return {m_file, m_psd.write(), m_texts}; }

private:
    void add(CPSDTestLayer layer) { m_psd.layers.push_back(std::move(layer)); }
    // A wooden plate; `ink` (may be null) paints a mark over it.
    void plate(const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h,
               const std::function<bool(int32_t, int32_t)>& ink)
    {
        add(paintedLayer(name, x, y, w, h, [=](int32_t px, int32_t py) {
            return ink && ink(px, py) ? 0xFF000000 | kCream : gradientAt(kPlateTop, kPlateBottom, py, h, 255);
        }));
    }
    // The hovered and pressed looks: rims, a gold and a dark one.
    void looks(const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        frame(name + "_over", x, y, w, h, kGold, 2);
        frame(name + "_press", x, y, w, h, kPressRim, 3);
    }
    // A small button of a chooser with an arrow painted on its plate, pointing left or right.
    void arrowButton(const std::string& name, int32_t x, int32_t y, bool left)
    {
        constexpr int32_t w = 24, h = 22;
        hitArea(name, x, y, w, h);
        plate(name, x, y, w, h, [left](int32_t px, int32_t py) {
            const int32_t along = left ? 16 - px : px - 8; // 0 at the arrow's base, 8 at its tip
            const int32_t half = 6 - (6 * along) / 8;
            return along >= 0 && along <= 8 && py >= 11 - half && py <= 10 + half;
        });
        looks(name, x, y, w, h);
    }
    std::string m_file;
    Testing::CPSDTestFile m_psd;
    std::vector<std::string> m_texts;
};

CMenuImage startMenu()
{
    CImageBuilder image("startmenu.psd");
    image.panel("menu_panel", 24, 24, 200, 432);
    image.text("title", "menu_title", 44, 36, 170, 44, 30, kGold);
    image.box("title_line", 44, 84, 160, 2, kGold, 255);
    const char* buttons[][2] = {{"newgame", "menu_newgame"},
                                {"loadgame", "menu_loadgame"},
                                {"multiplayer", "menu_multiplayer"},
                                {"options", "menu_options"}};
    int32_t y = kStartButtonTop;
    for (const auto& [name, key] : buttons) {
        image.button(name, key, kStartButtonX, y, kStartButtonW, kStartButtonH);
        y += kStartButtonStep;
    }
    image.button("quit", "menu_quit", kStartButtonX, 404, kStartButtonW, kStartButtonH);
    return image.finish();
}

CMenuImage startForeground()
{
    // Right of the pages' heading, out of the way of their controls.
    CImageBuilder image("startmenu_fg.psd");
    image.box("wait", 448, 30, 160, 32, 0x000000, 220);
    image.frame("wait", 448, 30, 160, 32, kGold, 2);
    image.text("wait", "menu_wait", 462, 32, 140, 28, kLabelSize, kCream);
    return image.finish();
}

CMenuImage gameSettings()
{
    CImageBuilder image("game_settings.psd");
    image.pagePanel("set_title");
    image.label("label_game", "set_game", 268, 72, 300);
    image.radioItem("9ball", "game_9ball", 272, 96, 150, 30, false);
    image.radioItem("billiard", "game_billiard", 436, 96, 150, 30, false);
    struct Row {
        const char* label;
        const char* key;
        int32_t y;
        std::array<std::pair<const char*, const char*>, 3> items;
    };
    const Row rows[] = {
        {"label_cue",
         "set_cue",
         144,
         {{{"cue_bg", "cue_classic"}, {"cue_w", "cue_white"}, {"cue_rus", "cue_russian"}}}},
        {"label_table",
         "set_table",
         216,
         {{{"table_gotik", "table_gothic"}, {"table_classic", "table_classic"}, {"table_modern", "table_modern"}}}},
        {"label_room",
         "set_room",
         kRoomRowTop,
         // Room 1 is the hall, room 2 the club, room 3 the terrace (RoomHall.h).
         {{{"room_1", "room_hall"}, {"room_2", "room_club"}, {"room_3", "room_terrace"}}}},
    };
    for (const Row& row : rows) {
        image.label(row.label, row.key, 268, row.y, 300);
        int32_t x = kChoiceX;
        for (const auto& [name, key] : row.items) {
            image.radioItem(name, key, x, row.y + kChoiceBelowLabel, kChoiceW, kChoiceH, true);
            x += kChoiceStep;
        }
    }
    image.backAndForward("next", "btn_players");
    return image.finish();
}

// The player page without "table0", which comes from computerTable() or sessionTable().
CMenuImage playerPage()
{
    CImageBuilder image("players.psd");
    image.pagePanel("players_title");
    image.label("label_profiles", "players_profiles", 448, 70, 150);
    image.table("table1", 448, 92, 150, 5, 18, {{6, 140}});
    image.button("add", "btn_add", 268, 194, 84, 28, true);
    image.button("new", "btn_new", 448, 194, 70, 28);
    image.button("delete", "btn_delete", 522, 194, 76, 28, true);
    image.label("label_match", "players_match", 268, 236, 300);
    image.table("table2", 268, 258, 330, 5, 18, {{6, 190}, {210, 114}});
    image.button("remove", "btn_remove", 268, 360, 100, 28, true);
    // Beside "remove", on the host's page: who left its session's lobby (written by the game).
    image.paragraph("info", 380, 356, 218, 48, kCellSize, kGold);
    image.backAndForward("play", "btn_play", true);
    return image.finish();
}

CMenuImage computerTable()
{
    CImageBuilder image("computers.psd");
    image.label("label_computers", "players_computers", 268, 70, 170);
    image.table("table0", 268, 92, 170, 5, 18, {{6, 124}, {136, 30}});
    return image.finish();
}

CMenuImage sessionTable()
{
    CImageBuilder image("sessions.psd");
    image.label("label_sessions", "players_sessions", 268, 70, 170);
    image.table("table0", 268, 92, 170, 5, 18, {{6, 158}});
    image.button("refresh", "btn_refresh", 356, 194, 82, 28);
    return image.finish();
}

CMenuImage nameEdit(const std::string& file, const std::string& headingKey)
{
    CImageBuilder image(file);
    image.popupPanel(headingKey);
    image.inputField(190, 214, 260);
    image.button("ok", "btn_ok", 190, 276, 120, kBottomH, true);
    image.button("cancel", "btn_cancel", 330, 276, 120, kBottomH);
    return image.finish();
}

CMenuImage query(const std::string& file, const std::string& questionKey)
{
    CImageBuilder image(file);
    image.popupPanel("query_title");
    image.text("question", questionKey, kPopupTextX, 206, kPopupTextW, 40, kLabelSize, kCream);
    image.button("yes", "btn_yes", 190, 276, 120, kBottomH);
    image.button("no", "btn_no", 330, 276, 120, kBottomH);
    return image.finish();
}

CMenuImage netWait()
{
    CImageBuilder image("net_wait.psd");
    image.popupPanel("net_wait_title");
    image.text("info", "net_wait_info", kPopupTextX, 206, kPopupTextW, 40, kLabelSize, kCream);
    image.button("leave", "btn_leave", 260, 276, 120, kBottomH);
    return image.finish();
}

// The end of a network session under the menus: its reason ("info", written by the game, in up to
// three lines: the players who left and what became of them) and "ok". The reason stands below the
// heading and aligned with it, as the other pop-ups' texts do.
CMenuImage netLost()
{
    CImageBuilder image("net_lost.psd");
    image.popupPanel("net_lost_title");
    image.paragraph("info", kPopupTextX, 214, kPopupTextW, 56, kCellSize, kCream);
    image.button("ok", "btn_ok", 260, 276, 120, kBottomH);
    return image.finish();
}

// Under the in-game menu's page after the other machine's players left: who left ("info", written
// by the game) and why the match cannot resume.
CMenuImage ingameNote()
{
    CImageBuilder image("ingame_note.psd");
    image.panel("note_panel", 248, 334, 368, 122);
    image.paragraph("info", 264, 342, 336, 70, kLabelSize, kGold);
    image.text("reason", "ingame_note_reason", 264, 414, 336, 30, kCellSize, kCream);
    return image.finish();
}

// The saved games: a table of one column and the page's buttons along the bottom.
CMenuImage savedGames(const std::string& file, const std::string& headingKey,
                      const std::vector<std::pair<std::string, std::string>>& buttons)
{
    CImageBuilder image(file);
    image.pagePanel(headingKey);
    image.table("table0", 268, 80, 330, 8, 20, {{6, 320}});
    const int32_t w = (330 - 4 * int32_t(buttons.size() - 1)) / int32_t(buttons.size());
    int32_t x = kBackX;
    for (const auto& [name, key] : buttons) {
        image.button(name, key, x, kBottomY, w, kBottomH, name != "back" && name != "new");
        x += w + 4;
    }
    return image.finish();
}

CMenuImage networkSetup()
{
    CImageBuilder image("net_set.psd");
    image.pagePanel("net_title");
    image.label("label_name", "net_session", 268, 80, 300);
    image.inputField(268, 106, 330);
    image.text("info", "net_info", 268, 150, 330, 40, kCellSize, kGrey);
    image.button("host", "btn_host", 268, 200, 160, 34);
    image.button("join", "btn_join", 438, 200, 160, 34);
    image.button("back", "btn_back", kBackX, kBottomY, 120, kBottomH);
    return image.finish();
}

CMenuImage networkHost()
{
    CImageBuilder image("net_host.psd");
    image.pagePanel("net_host_title");
    image.text("info", "net_host_info", 268, 80, 330, 40, kLabelSize, kCream);
    image.backAndForward("next", "btn_settings");
    return image.finish();
}

CMenuImage options()
{
    CImageBuilder image("options.psd");
    image.pagePanel("opt_title");
    const char* choosers[][2] = {{"mode", "opt_mode"},     {"alias", "opt_alias"},    {"detail", "opt_detail"},
                                 {"vsync", "opt_vsync"},   {"post", "opt_post"},      {"invert", "opt_invert"},
                                 {"sens", "opt_sens"},     {"hw", "opt_hw"},          {"quality", "opt_quality"},
                                 {"volume", "opt_volume"}, {"mvolume", "opt_mvolume"}};
    int32_t y = 70;
    for (const auto& [name, key] : choosers) {
        image.chooser(name, key, y);
        y += 30;
    }
    image.button("back", "btn_back", kBackX, kBottomY, 100, kBottomH);
    image.button("keys", "btn_keys", 372, kBottomY, 100, kBottomH);
    image.button("apply", "btn_apply", 496, kBottomY, 100, kBottomH, true);
    return image.finish();
}

CMenuImage keys()
{
    CImageBuilder image("keys.psd");
    image.pagePanel("keys_title");
    // The actions' names and their controls ("Scroll_Lock (Keyboard)") in a smaller face, as
    // "all.ui" sets the columns.
    image.table("table0", 268, 72, 330, 14, 22, {{6, 150}, {160, 166}}, 12);
    image.button("back", "btn_back", kBackX, kBottomY, 120, kBottomH);
    return image.finish();
}

CMenuImage ingameMenu()
{
    CImageBuilder image("ingame_menu.psd");
    image.panel("menu_panel", 24, 24, 200, 432);
    image.text("title", "ingame_title", 44, 36, 170, 44, 28, kGold);
    image.box("title_line", 44, 84, 160, 2, kGold, 255);
    image.button("resumegame", "ingame_resume", kStartButtonX, kStartButtonTop, kStartButtonW, kStartButtonH, true);
    image.button("savegame", "ingame_save", kStartButtonX, kStartButtonTop + kStartButtonStep, kStartButtonW,
                 kStartButtonH, true);
    image.button("help", "ingame_help", kStartButtonX, kStartButtonTop + 2 * kStartButtonStep, kStartButtonW,
                 kStartButtonH);
    image.button("quit", "menu_quit", kStartButtonX, 404, kStartButtonW, kStartButtonH);
    return image.finish();
}

// The help: ten lines that the game writes when the page shows, with the keys bound then.
CMenuImage help()
{
    CImageBuilder image("help.psd");
    image.panel("help_panel", 80, 40, 480, 412);
    image.heading("help_title", 100, 50, 440);
    for (int32_t line = 0; line < 10; ++line)
        image.placeholder("line_" + std::to_string(line), " ", 100, 90 + line * 30, 440, 28, kCellSize, kCream);
    image.button("back", "btn_back", 260, 406, 120, kBottomH);
    return image.finish();
}

// A statistics panel in the upper left corner: the column heads and the table "curPlayer" of the
// player in turn (row 0) and the next (row 1, the selected colour).
CMenuImage stats(const std::string& file, const std::string& second, const std::string& third)
{
    CImageBuilder image(file);
    image.panel("stats_panel", kStatsPanelX, kStatsPanelY, kStatsPanelW, kStatsPanelH);
    image.text("head_0", "stats_player", 20, 16, 140, 18, kCellSize, kGrey);
    image.text("head_1", second, 164, 16, 50, 18, kCellSize, kGrey);
    image.text("head_2", third, 218, 16, 50, 18, kCellSize, kGrey);
    for (int32_t row = 0; row < 2; ++row) {
        const uint32_t ink = row == 0 ? kCream : kGold;
        const int32_t top = 38 + row * 20;
        const std::string prefix = "curPlayer_" + std::to_string(row) + "_";
        image.placeholder(prefix + "0", "-", 20, top, 140, 20, kLabelSize, ink);
        image.placeholder(prefix + "1", "-", 164, top, 50, 20, kLabelSize, ink);
        image.placeholder(prefix + "2", "-", 218, top, 50, 20, kLabelSize, ink);
    }
    return image.finish();
}

// The target-action line: a rule choice with its key ("Pass the shot back: press Return") or the
// key of ball in hand, between the arrows shown while there is more than one choice.
CMenuImage targetActions()
{
    CImageBuilder image("target_actions.psd");
    image.box("target_field", kTargetFieldX, kTargetFieldY, kTargetFieldW, kTargetFieldH, 0x000000, 160);
    image.placeholder("targetAction", " ", kTargetFieldX + 15, kTargetFieldY, kTargetFieldW - 29, kTargetFieldH,
                      kCellSize, kCream);
    image.text("targetAction_prevnext", "target_prevnext", kTargetFieldX + 2, kTargetFieldY, kTargetFieldW - 4,
               kTargetFieldH, kCellSize, kGold);
    return image.finish();
}

// The commentary's line: its text, and the path whose height is the step between lines.
CMenuImage subtitles()
{
    CImageBuilder image("game_subtitles.psd");
    image.placeholder("subtitlelinetext", " ", kCommentX, kCommentY, kCommentW, kCommentH, kCellSize, kCream);
    image.hitArea("subtitleline", kCommentX, kCommentY, kCommentW, kCommentH);
    return image.finish();
}

} // namespace

std::vector<CMenuImage> menuImages()
{
    return {
        startMenu(),
        startForeground(),
        gameSettings(),
        playerPage(),
        computerTable(),
        sessionTable(),
        nameEdit("player_edit.psd", "edit_player_title"),
        nameEdit("savename_edit.psd", "edit_save_title"),
        query("query_quit.psd", "query_quit"),
        query("query_delete_player.psd", "query_delete_player"),
        query("query_delete_save.psd", "query_delete_save"),
        netWait(),
        netLost(),
        ingameNote(),
        savedGames("loadgame.psd", "load_title",
                   {{"back", "btn_back"}, {"delete", "btn_delete"}, {"play", "btn_load"}}),
        savedGames("savegame.psd", "save_title",
                   {{"back", "btn_back"}, {"delete", "btn_delete"}, {"replace", "btn_replace"}, {"new", "btn_new"}}),
        networkSetup(),
        networkHost(),
        options(),
        keys(),
        ingameMenu(),
        help(),
        stats("stats_9ball.psd", "stats_wins", "stats_fouls"),
        stats("stats_billiard.psd", "stats_points", "stats_zone"),
        targetActions(),
        subtitles()};
}

} // namespace Tk3D::PoolData
