// Every text of the game's own pages fits its control: each text layer of each layered image of
// "ui/all.ui" is measured with every text it can show (its localised text, or the texts the game
// writes into it: action and key names, the key prompt, chooser items, help lines, the rule-choice
// line, the pop-ups' and titles' texts), laid out by the real text sheets from GDI's glyphs, and its
// ink must stay inside the layer's box; a table's cell must also show the text whole in its column.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "data/generator/MenuImages.h"
#include "engine/core/NameCompare.h"
#include "engine/device/Device_win.h"
#include "engine/psd/PSDFile.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/text/CheckedFormat.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "engine/ui/GdiTextMeasurer_win.h"
#include "engine/ui/PrevNextLine_win.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/TextFit.h"
#include "engine/ui/UIDescription.h"
#include "game/input/ActionMap_win.h"
#include "game/menus/HelpLines.h"
#include "game/menus/MenuLookups_win.h"
#include "game/menus/MultiplayerPages_win.h"
#include "game/menus/OptionValues.h"
#include "game/menus/tests/TextedWorldFixture_win.h"
#include "game/net/SessionData.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/pool/World.h"
#include "game/world/Commentary.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D::Testing {
namespace {

class MenuTextFit : public CTextedWorldTest {};

// The keys of a standard keyboard by scan code (the main block, the function keys, the number pad
// and the keys between them); the other keys a keyboard may list (language, media and system
// keys) carry names of the platform's own.
bool standardKey(uint32_t scanCode)
{
    return scanCode <= 0x58 || scanCode == 0x9C || scanCode == 0x9D || scanCode == 0xB5 || scanCode == 0xB8 ||
           (scanCode >= 0xC7 && scanCode <= 0xD3);
}

// Every control name the devices can give an action: each button of each mouse and each standard
// key of each keyboard, named as the key page names them.
std::vector<std::string> everyControlName()
{
    struct CCollect {
        const InputDevice* device;
        std::vector<std::string>* names;
    };
    std::vector<std::string> names;
    for (const InputDevice& d : inputDevices()) {
        CCollect collect{&d, &names};
        d.device->EnumObjects(
            [](const DIDEVICEOBJECTINSTANCEA* object, void* context) -> BOOL {
                auto& c = *static_cast<CCollect*>(context);
                const bool keyboard = LOBYTE(c.device->instance.dwDevType) == DI8DEVTYPE_KEYBOARD;
                if (!keyboard || standardKey(DIDFT_GETINSTANCE(object->dwType)))
                    c.names->push_back(controlNameOf(*c.device, *object) + " (" + c.device->instance.tszInstanceName +
                                       ")");
                return DIENUM_CONTINUE;
            },
            &collect, DIDFT_BUTTON);
    }
    return names;
}

// The selector's items once its page has shown.
std::vector<std::string> chooserItems(const char* name)
{
    JPtr<UI::JPrevNextLine> chooser;
    getPageControl("page_options_set", name, chooser);
    return chooser->items;
}

std::vector<std::string> formatted(const std::vector<std::string>& keys, const std::vector<CFormatArg>& args)
{
    std::vector<std::string> texts;
    for (const std::string& key : keys)
        texts.push_back(formatChecked(getText(key), std::span<const CFormatArg>(args)));
    return texts;
}

// The localised texts of an image's section.
const JTextTable::Entries* localisedTexts(const std::string& file)
{
    for (const auto& [name, entries] : UI::localizationTable())
        if (name.size() >= file.size() && equalsIgnoringCase(name.substr(name.size() - file.size()), file))
            return &entries;
    return nullptr;
}

// The texts the game writes into a layer, by image and layer name (a table's cells by table and
// column: "table0_*_1"); layers not listed show their localised text.
std::map<std::string, std::vector<std::string>> writtenTexts()
{
    std::map<std::string, std::vector<std::string>> texts;
    std::vector<std::string> actions, controls = everyControlName();
    for (int i = 0; i < 14; ++i) {
        actions.push_back(getActionName(i));
        controls.push_back(getActionControlName(i));
    }
    controls.push_back(getText("mapkey"));
    texts["keys.psd/table0_*_0"] = actions;
    texts["keys.psd/table0_*_1"] = controls;

    for (const char* chooser :
         {"mode", "alias", "detail", "vsync", "post", "invert", "sens", "hw", "quality", "volume", "mvolume"})
        texts[std::string("options.psd/") + chooser] = chooserItems(chooser);
    // The widest display modes a screen may list.
    texts["options.psd/mode"].push_back(displayModeText({2560, 1600, 32, 0}));
    texts["options.psd/alias"].push_back(formatChecked(getText("opt_antialias_On"), {16}));

    const std::vector<std::string> help = helpLines(&getActionKeyNameOfCode);
    for (size_t i = 0; i < help.size(); ++i)
        texts["help.psd/line_" + std::to_string(i)] = {help[i]};

    const std::string take = getActionKeyNameOfCode(0x20000004);
    for (const char* choice : {"declarePushOut", "passBack"})
        texts["target_actions.psd/targetAction"].push_back(
            formatChecked(getText("target_take"), {getText(choice), take}));
    texts["target_actions.psd/targetAction"].push_back(
        formatChecked(getText("target_inhand"), {getActionKeyNameOfCode(0x8)}));

    texts["net_wait.psd/info"] = formatted({"net_wait_joining", "net_wait_host"}, {});
    // Who left or joined: one player, two, every player of the largest match but the one who
    // stays, and a flood of players, named as briefly and as widely as a name can be; in the boxes
    // the game fits them to.
    int32_t most = 2;
    for (const JPtr<JGame>& type : gameTypes())
        most = std::max(most, type->maxPlayers);
    auto box = [](const char* page, const char* control) {
        JPtr<JTextSheet> sheet;
        getPageControl(page, control, sheet);
        const CMatrix& at = sheet->getTransform();
        return namesBoxOf(*sheet->textImage(), sheet->layerBox, at(3, 0), at(3, 1), UI::gdiTextMeasurer());
    };
    const CNamesBox leftBox = box("common_game_players", "info"), noteBox = box("ingame_net_note", "info"),
                    joinedBox = box("page_multiplayer_host", "info");
    EXPECT_GE(leftBox.lines, 2u) << "the lines beside \"Remove\"";
    std::vector<std::vector<std::string>> named;
    for (int32_t i = 1; i < most; ++i) {
        named.emplace_back();
        for (int32_t k = 1; k <= i; ++k)
            named.back().push_back("Player " + std::to_string(k));
    }
    named.push_back(std::vector<std::string>(40, "Guest"));
    named.push_back(std::vector<std::string>(40, std::string(kMaxRemoteNameLength, 'W')));
    named.push_back({std::string(kMaxRemoteNameLength, 'W')});
    // The host page's own words while nobody has joined.
    if (const JTextTable::Entries* host = localisedTexts("net_host.psd"))
        if (const auto waiting = JTextTable::find(*host, "net_host_info"); waiting != host->end())
            texts["net_host.psd/info"].push_back(waiting->second);
    EXPECT_EQ(texts["net_host.psd/info"].size(), 1u) << "the host page's waiting text";
    for (const std::vector<std::string>& names : named) {
        texts["players.psd/info"].push_back(playersNotice("net_lost_player", "net_lost_players", names, 0, leftBox));
        texts["ingame_note.psd/info"].push_back(
            playersNotice("net_note_left", "net_note_left_players", names, 0, noteBox));
        texts["net_host.psd/info"].push_back(
            playersNotice("net_joined_player", "net_joined_players", names, 0, joinedBox));
    }
    texts["net_lost.psd/info"].push_back(getText("net_lost_host"));
    texts["net_lost.psd/info"].push_back(getText("net_removed"));
    texts["net_lost.psd/info"].push_back(getText("net_join_failed"));
    texts["net_lost.psd/info"].push_back(getText("net_join_removed"));
    // The pop-up's own heading, and the failure of a join that never connected.
    std::vector<std::string>& headings = texts["net_lost.psd/heading"];
    if (const JTextTable::Entries* lost = localisedTexts("net_lost.psd"))
        if (const auto title = JTextTable::find(*lost, "net_lost_title"); title != lost->end())
            headings.push_back(title->second);
    EXPECT_EQ(headings.size(), 1u) << "the lost pop-up's own heading";
    headings.push_back(getText("comm_net_connfailed"));
    texts["ingame_menu.psd/title"] = formatted({"ingame_title_paused", "ingame_title_net"}, {});
    texts["players.psd/table2_*_1"] = formatted({"ptype_local", "ptype_remote", "ptype_ai"}, {});
    // The computer players by name and level, offered and in the match.
    for (const JPtr<JAIPlayer>& player : getAIPlayerList()) {
        texts["computers.psd/table0_*_0"].push_back(player->getName());
        texts["computers.psd/table0_*_1"].push_back(std::to_string(int64_t(player->level) + 1));
        texts["players.psd/table2_*_0"].push_back(player->getName());
    }

    // The commentary's lines as the game fits them to the line's box: with a short name, the
    // longest a player page takes (20 of the widest letter) and the longest a peer may send.
    std::vector<std::string>& comments = texts["game_subtitles.psd/subtitlelinetext"];
    const CWorldDevice& device = worldDevice(JWorld::instance());
    EXPECT_GT(device.subtitleWidth, 100) << "the commentary line's width";
    for (const std::string& name :
         {std::string("Player 1"), std::string(20, 'W'), std::string(kMaxRemoteNameLength, 'W')})
        for (const char* key : {"foul", "lost", "won", "thinking", "net_left"})
            comments.push_back(messageText(
                key, {name}, [](const std::string& k) { return getText(k); }, device.subtitleWidth,
                *device.subtitleText->textImage(), UI::gdiTextMeasurer()));
    // The computer players' own lines, with their names.
    for (const JPtr<JAIPlayer>& player : getAIPlayerList())
        for (const std::string& line :
             formatted({"comm_foul", "comm_lost", "comm_won", "comm_thinking"}, {player->getName()}))
            comments.push_back(line);
    comments.push_back(formatChecked(getText("comm_do_action"), {getText("passBack")}));
    for (const std::string& line :
         formatted({"comm_foul_lowest_not_first", "comm_foul_invalid_start", "comm_foul_invalid_strike",
                    "comm_foul_jumped_out", "comm_foul_hit_out", "comm_foul_zone_limit", "comm_net_connecting",
                    "comm_net_waitstart", "comm_net_connfailed"},
                   {}))
        comments.push_back(line);
    return texts;
}

// The page whose tables an image's table cells belong to.
const std::map<std::string, std::string, CNameLess> kTablePages = {
    {"keys.psd", "page_options_key"},         {"players.psd", "common_game_players"},
    {"computers.psd", "common_game_players"}, {"sessions.psd", "page_multiplayer_join"},
    {"loadgame.psd", "page_loadgame"},        {"savegame.psd", "page_ingame_savegame"},
    {"stats_9ball.psd", "page_stats_9ball"},  {"stats_billiard.psd", "page_stats_billiard"},
};

// "table0_1_0" as its table's name and column; false for other names.
bool tableCell(const std::string& layer, std::string& table, int32_t& column)
{
    const size_t last = layer.rfind('_');
    const size_t row = last == std::string::npos || last == 0 ? std::string::npos : layer.rfind('_', last - 1);
    if (row == std::string::npos || last + 1 >= layer.size() || row + 1 == last)
        return false;
    for (size_t i = row + 1; i < layer.size(); ++i)
        if (i != last && !std::isdigit(static_cast<unsigned char>(layer[i])))
            return false;
    table = layer.substr(0, row);
    column = std::stoi(layer.substr(last + 1));
    return true;
}

// The layered images "all.ui" puts on its pages (its "psd" entries).
std::set<std::string, CNameLess> describedImages()
{
    JPtr<JMappedMemory> file = openResource("all.ui", "ui");
    const JMappedMemory& bytes = *file;
    std::istringstream in(std::string(reinterpret_cast<const char*>(bytes.getData()), bytes.getSize()));
    std::set<std::string, CNameLess> images;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, name;
        if (words >> key >> name && key == "psd")
            images.insert(name);
    }
    return images;
}

TEST_F(MenuTextFit, EveryTextOfEveryPageFitsItsControl)
{
    // The pages that fill their texts when they show.
    UI::JUIObject::goMenu("page_options_set");
    drawFrame();
    const auto written = writtenTexts();
    EXPECT_GT(written.at("keys.psd/table0_*_1").size(), 90u) << "the devices' buttons";
    EXPECT_GE(written.at("computers.psd/table0_*_0").size(), 3u) << "the computer players";
    EXPECT_GE(written.at("players.psd/info").size(), 6u) << "one, two, the most players who can leave and floods";

    CTextLayerSource source;
    source.charset = getEngineCharset();
    size_t measured = 0;
    std::set<std::string, CNameLess> described = describedImages();
    EXPECT_GT(described.size(), 20u);
    for (const PoolData::CMenuImage& menu : PoolData::menuImages()) {
        described.erase(menu.file);
        JPtr<JMappedMemory> file = openResource(menu.file, "ui");
        ASSERT_TRUE(file) << menu.file;
        const JMappedMemory& bytes = *file;
        const CPSDDocument doc = readPSDDocument({bytes.getData(), bytes.getSize()}, menu.file, source);
        const JTextTable::Entries* localised = localisedTexts(menu.file);
        for (const CPSDLayerData& layer : doc.layers) {
            if (!layer.text)
                continue;
            const std::string& name = layer.layer.name;
            std::string table;
            int32_t column = -1;
            const bool cell = tableCell(name, table, column);
            auto it = written.find(menu.file + "/" + (cell ? table + "_*_" + std::to_string(column) : name));
            std::vector<std::string> texts;
            if (it != written.end()) {
                texts = it->second;
            } else {
                std::string own = layer.text->content.text;
                if (localised)
                    if (auto entry = JTextTable::find(*localised, own); entry != localised->end())
                        own = entry->second;
                texts = {own};
            }
            // A table shows a cell cut to its column: the column lies within the box, and the text
            // shows whole in it.
            int32_t columnWidth = 0;
            if (cell && kTablePages.count(menu.file)) {
                JPtr<UI::JScrollTable> scroll;
                getPageControl(kTablePages.at(menu.file).c_str(), table.c_str(), scroll);
                ASSERT_LT(size_t(column), scroll->columnWidths.size()) << menu.file << " " << name;
                columnWidth = scroll->columnWidths[size_t(column)];
                EXPECT_LE(columnWidth, layer.layer.width()) << menu.file << " " << name << ": the column";
            }
            const float anchorX = layer.text->transform._41, anchorY = layer.text->transform._42;
            for (const std::string& text : texts) {
                if (text.find_first_not_of(" -") == std::string::npos)
                    continue; // a placeholder nobody replaces
                JPtr<JTextSheetImage> image(new JTextSheetImage());
                static_cast<CTextContent&>(*image) = layer.text->content;
                image->text = text;
                image->validate();
                const CTextRect& ink = image->measure().bounds;
                ++measured;
                const std::string where = menu.file + " " + name + ": \"" + text + "\"";
                EXPECT_GE(anchorX + float(ink.left), float(layer.layer.left) - 1) << where;
                EXPECT_LE(anchorX + float(ink.right), float(layer.layer.right) + 1)
                    << where << " is " << (anchorX + float(ink.right) - float(layer.layer.right)) << " px too wide";
                EXPECT_GE(anchorY + float(ink.top), float(layer.layer.top) - 1) << where;
                EXPECT_LE(anchorY + float(ink.bottom), float(layer.layer.bottom) + 1) << where << " is too tall";
                if (columnWidth > 0) {
                    EXPECT_EQ(UI::fitTextToWidth(text, columnWidth, *image, UI::gdiTextMeasurer()), text)
                        << where << " is cut in its column of " << columnWidth;
                }
            }
        }
    }
    EXPECT_GT(measured, 150u);
    EXPECT_TRUE(described.empty()) << "a page's image that was not measured: "
                                   << (described.empty() ? "" : *described.begin());

    // To look at: the options, and the key page while it waits for the new key of a row.
    saveShot("menu_fit_options");
    UI::JUIObject::goMenu("page_options_key");
    drawFrame();
    JPtr<UI::JScrollTable> keys;
    getPageControl("page_options_key", "table0", keys);
    keys->setSelectedRow(12);
    world->onKeyRowSelect(keys.get());
    drawFrame();
    saveShot("menu_fit_keys_capture");
    EXPECT_EQ(keys->cellText(12, 1), getText("mapkey"));
    world->onKeyCaptured();
    drawFrame();
    saveShot("menu_fit_keys");
}

} // namespace
} // namespace Tk3D::Testing
