/*
 * Supplies a small but complete menu UI from memory, so that menu tests need no resource files.
 * build() writes the description text and makes a matching scene for each image that the text
 * names, and load() then parses the text into a UI tree. Image requests go to two loader
 * functions, which the constructor installs and the destructor takes out again. They find the
 * scenes through a static pointer to the current CMenuTestUI, so one such object should live at a
 * time, and build() or an own description must come before load().
 */
#include "game/menus/tests/MenuTestUI_win.h"

#include <stdexcept>

#include "engine/psd/PSDPath.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/InputLine_win.h"
#include "engine/ui/PrevNextLine_win.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/UIDescription_win.h"
#include "engine/ui/VScroller.h"
#include "engine/ui/tests/UITestKit.h"

namespace Tk3D::Testing {

namespace {

using UI::Testing::CTestArea;
using UI::Testing::testScene;

// Used twice, for the prevNextLine entries of the description and for the text sheets of
// page_options_set.psd, so that both sides carry the same names.
const char* const kOptionChoosers[] = {"mode", "alias", "detail",  "vsync",  "post",   "invert",
                                       "sens", "hw",    "quality", "volume", "mvolume"};

// The loaders are plain functions without a context argument and reach the test's images through
// this pointer. There is a single slot: a second CMenuTestUI would take it over, and its
// destructor would leave it null.
CMenuTestUI*& currentMenuUI()
{
    static CMenuTestUI* ui = nullptr;
    return ui;
}

// Looks the image up by its name without a leading "ui/" in any case, so "ui/popup_query_quit.psd"
// is found as "popup_query_quit.psd". An unknown name, or a call while no CMenuTestUI exists,
// throws.
JPtr<JScene> openMenuImage(const std::string& resolved)
{
    CMenuTestUI* ui = currentMenuUI();
    std::string name = resolved;
    if (name.size() > 3 && equalsIgnoringCase(name.substr(0, 3), "ui/"))
        name.erase(0, 3);
    if (ui) {
        auto it = ui->images.find(name);
        // Hands out a clone, so that what a loaded page does to its nodes does not show up in the
        // stored image at the next load.
        if (it != ui->images.end())
            return JPtr<JScene>(static_cast<JScene*>(it->second->clone().get()));
    }
    throw std::runtime_error("Can not open resource file \"" + resolved + "\"");
}

// A layered image file (its bytes are only the signature) served by its file name: the subtitle
// image "game_subtitles.psd", else the image of that name.
JPtr<JScene> openLayeredTestImage(JMappedMemory* file)
{
    CMenuTestUI* ui = currentMenuUI();
    std::string name = file->getName();
    // Strips the directory. For "ui/a.psd" the last separator is at 2 and three characters go.
    // Without a separator find_last_of returns npos, which wraps to 0 when 1 is added, and the
    // name stays whole.
    name.erase(0, name.find_last_of("/\\") + 1);
    // The subtitle image is kept apart from the images map, so it has to be tried first. If
    // subtitles is null the name falls through to openMenuImage.
    if (ui && equalsIgnoringCase(name, "game_subtitles.psd") && ui->subtitles)
        return JPtr<JScene>(static_cast<JScene*>(ui->subtitles->clone().get()));
    return openMenuImage(name);
}

// Hit areas (buttons) of the given names, side by side, with the layers.
JPtr<JScene> pageImage(const std::vector<std::string>& buttons, const std::vector<std::string>& layers = {})
{
    std::vector<CTestArea> areas;
    // Each area is 0.04 wide and the next starts 0.05 further on, so they never overlap: the first
    // spans -1.0 to -0.96, the second starts at -0.95.
    float left = -1.0f;
    for (const std::string& name : buttons) {
        areas.push_back({name, left, -0.05f, left + 0.04f, 0.05f});
        left += 0.05f;
    }
    return testScene(areas, layers);
}

// Registers the sheet under its plain name and under "Layers\" plus the name, since lookups use
// both forms; the subtitle text, for one, is asked for with the prefix.
void addTextSheet(JScene& scene, const std::string& name)
{
    JPtr<JTextSheet> sheet = makeJ<JTextSheet>(makeJ<JTextSheetImage>().get());
    sheet->setName(name);
    scene.addChild(sheet.get());
    scene.namedNodes[name] = sheet;
    scene.namedNodes["Layers\\" + name] = sheet;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Each name gets a leading space so the result can be appended straight to the text:
// itemNames("cue_", 3) gives " cue_0 cue_1 cue_2". A count of 0 gives an empty string and so an
// empty group.
std::string itemNames(const char* prefix, int count)
{
    std::string names;
    for (int i = 0; i < count; ++i)
        names += std::string(" ") + prefix + std::to_string(i);
    return names;
}

// The same numbering as itemNames, as separate strings for the hit areas. The two must stay in
// step, or a described item has no area in the image.
std::vector<std::string> itemList(const char* prefix, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

// A game type item without its "!" mark.
std::string gameTypeButtonName(const std::string& item)
{
    return item.ends_with("!") ? item.substr(0, item.size() - 1) : item;
}

// A scroll table of one visible row: its description, and the parts its image needs (the row's
// line button, the text cells of rows 0 and 1).
std::string table(const char* name, int columns)
{
    // For table("table0", 2) the widths become " column 0 width 40 column 1 width 40", placed
    // after "columns 2".
    std::string widths;
    for (int c = 0; c < columns; ++c)
        widths += " column " + std::to_string(c) + " width 40";
    return std::string("scrollTable ") + name + " { columns " + std::to_string(columns) + widths +
           " rowOffset 10 visibleRows 1 } ";
}

std::string choosers()
{
    std::string text;
    for (const char* name : kOptionChoosers)
        text += std::string(" prevNextLine ") + name;
    return text;
}

// Pairs with build(): each psd named in this text needs an entry in images, because openMenuImage
// throws for a name it does not know. The table names and column counts also have to match those
// passed to withTables there. When adding a page, change both places.
std::string describeMenus(const std::vector<std::string>& gameTypes, int tables, int rooms)
{
    std::string types;
    for (const std::string& item : gameTypes)
        types += " " + quoted(gameTypeButtonName(item));
    return "submenu startmenu { uiobject page_startmenu_empty uiobject common_game_settings { psd "
           "common_game_settings.psd radioGroup game_type {" +
           types + " } radioGroup cue_type {" + itemNames("cue_", 3) + " } radioGroup table_type {" +
           itemNames("table_", tables) + " } radioGroup room_type {" + itemNames("room_", rooms) +
           " } }\n"
           // The other families' pages, never current in these tests unless a test goes there.
           "uiobject page_loadgame { psd page_loadgame.psd " +
           table("table0", 1) +
           " } "
           "uiobject page_ingame_savegame { psd page_ingame_savegame.psd " +
           table("table0", 1) +
           " } "
           "uiobject common_game_players { psd common_game_players.psd " +
           table("table0", 2) + table("table1", 1) + table("table2", 2) +
           " } "
           "uiobject page_multiplayer_set { psd page_multiplayer_set.psd inputLine name { maxLength 20 } } "
           "uiobject page_multiplayer_host "
           "uiobject page_multiplayer_join { psd page_multiplayer_join.psd " +
           table("table0", 3) + table("table1", 1) + table("table2", 2) +
           " } "
           "uiobject page_options_set { psd page_options_set.psd" +
           choosers() +
           " } "
           "uiobject page_options_key { psd page_options_key.psd " +
           table("table0", 2) +
           " } }\n"
           "uiobject popup_savename_edit { hidden psd popup_savename_edit.psd inputLine name { maxLength 20 } }\n"
           "uiobject popup_query_delete_save { hidden psd popup_query_delete_save.psd }\n"
           "uiobject popup_player_edit { hidden psd popup_player_edit.psd inputLine name { maxLength 20 } }\n"
           "uiobject popup_query_delete_player { hidden psd popup_query_delete_player.psd }\n"
           "uiobject popup_net_wait { hidden psd popup_net_wait.psd }\n"
           "uiobject popup_net_lost { hidden psd popup_net_lost.psd onClick ok modalReturn }\n"
           "submenu ingame { uiobject page_ingame uiobject page_ingame_menu uiobject page_ingame_help "
           "uiobject page_stats_9ball { psd page_stats_9ball.psd " +
           table("curPlayer", 3) + " } uiobject page_stats_billiard { psd page_stats_billiard.psd " +
           table("curPlayer", 3) +
           " } }\n"
           "uiobject startmenu_foreground { psd startmenu_foreground.psd }\n"
           "uiobject startmenu_background { psd startmenu_background.psd onClick quit modalReturn }\n"
           "uiobject ingamemenu_background { psd ingamemenu_background.psd }\n"
           "uiobject popup_query_quit { hidden psd popup_query_quit.psd onClick yes modalReturn }\n"
           "uiobject subtitle_line\n"
           "uiobject targetActions { psd targetActions.psd }\n";
}

} // namespace

CMenuTestUI::CMenuTestUI()
{
    // The readers of the controls that draw text (choosers, tables, input lines).
    UI::installUIDescriptionDevice();
    UI::CUIDescriptionState& state = UI::uiDescriptionState();
    // Saved so that the destructor can put the file callbacks back. Only openImage is replaced;
    // the other members stay as they were.
    m_savedFiles = state.files;
    state.files.openImage = &openMenuImage;
    currentMenuUI() = this;
    setLayeredImageSceneLoader(&openLayeredTestImage);
}

// The static pointer has to be cleared here, since it would otherwise point to a destroyed object.
// The loaders test it for null and then throw as for an unknown image.
CMenuTestUI::~CMenuTestUI()
{
    setLayeredImageSceneLoader(nullptr);
    currentMenuUI() = nullptr;
    UI::uiDescriptionState().files = m_savedFiles;
}

// May be called repeatedly; each call parses the current description into a new tree. The reader
// is opened on a pointer and a length, so the text is first copied to m_text, which lives as long
// as this object and does not move when a test edits description.
JPtr<UI::JUIRoot> CMenuTestUI::load()
{
    m_text = description;
    CStructuredDataText in;
    in.open(m_text.data(), m_text.size());
    return UI::JUIRoot::create(in, "ui/all.ui");
}

// Replaces the description, the images and the subtitle image together but loads nothing, so a
// test can still change any of them before load(). A "!" at the end of a game type asks for a
// disabled layer in the image.
void CMenuTestUI::build(const std::vector<std::string>& gameTypes, int tables, int rooms)
{
    description = describeMenus(gameTypes, tables, rooms);
    images.clear();
    std::vector<std::string> buttons;
    std::vector<std::string> layers;
    for (const std::string& item : gameTypes) {
        buttons.push_back(gameTypeButtonName(item));
        // An item "snooker!" gives the button "snooker" and the layer "snooker_disabled"; an item
        // without the mark gives the button alone.
        if (item.ends_with("!"))
            layers.push_back(gameTypeButtonName(item) + "_disabled");
    }
    // With 2 tables and 1 room this adds cue_0 to cue_2, table_0, table_1 and room_0, the same
    // names that describeMenus lists in its radio groups.
    for (const std::vector<std::string>& group :
         {itemList("cue_", 3), itemList("table_", tables), itemList("room_", rooms)})
        buttons.insert(buttons.end(), group.begin(), group.end());
    images["common_game_settings.psd"] = pageImage(buttons, layers);
    // "wait" is a layer and not a hit area, so the page gets a control of that name which is no
    // button. MenuSetupTest relies on this for its wrong class case.
    images["startmenu_foreground.psd"] = pageImage({}, {"wait"});
    images["startmenu_background.psd"] = pageImage({"quit"});
    images["ingamemenu_background.psd"] = pageImage({"resumegame", "savegame", "quit"});
    images["popup_query_quit.psd"] = pageImage({"yes"});
    // Adds the table parts to the given scene and returns the same scene, so a call can wrap
    // pageImage. For {"table0", 2} it makes the line table0_line_0 and the cells table0_0_0,
    // table0_0_1, table0_1_0 and table0_1_1.
    const auto withTables = [](JPtr<JScene> scene, std::vector<std::pair<const char*, int>> tables) {
        for (const auto& [name, columns] : tables) {
            JPtr<UI::Testing::CHitArea> line = UI::Testing::CHitArea::fromPixels(0, 0, 1, 1);
            const std::string lineName = std::string(name) + "_line_0";
            line->setName(lineName);
            scene->addChild(line.get());
            scene->namedNodes[lineName] = line;
            scene->namedNodes["Pathes\\" + lineName] = line;
            for (int row = 0; row < 2; ++row)
                for (int column = 0; column < columns; ++column)
                    addTextSheet(*scene, std::string(name) + "_" + std::to_string(row) + "_" + std::to_string(column));
        }
        return scene;
    };
    images["page_loadgame.psd"] = withTables(pageImage({"play", "delete"}), {{"table0", 1}});
    images["page_ingame_savegame.psd"] = withTables(pageImage({"new", "replace", "delete"}), {{"table0", 1}});
    images["common_game_players.psd"] = withTables(pageImage({"play", "add", "delete", "remove"}),
                                                   {{"table0", 2}, {"table1", 1}, {"table2", 2}});
    images["page_multiplayer_join.psd"] = withTables(pageImage({"refresh", "play", "add", "delete", "remove"}),
                                                     {{"table0", 3}, {"table1", 1}, {"table2", 2}});
    images["page_options_key.psd"] = withTables(pageImage({}), {{"table0", 2}});
    for (const char* stats : {"page_stats_9ball.psd", "page_stats_billiard.psd"})
        images[stats] = withTables(pageImage({}), {{"curPlayer", 3}});
    // The description puts an inputLine called "name" on this page, so the image needs a text
    // sheet of the same name. The two edit pop-ups below follow the same pattern.
    JPtr<JScene> sessionName = pageImage({"next"});
    addTextSheet(*sessionName, "name");
    images["page_multiplayer_set.psd"] = sessionName;
    for (const char* popup : {"popup_savename_edit", "popup_player_edit"}) {
        JPtr<JScene> edit = pageImage({"ok"});
        addTextSheet(*edit, "name");
        images[std::string(popup) + ".psd"] = edit;
    }
    for (const char* popup : {"popup_query_delete_save", "popup_query_delete_player"})
        images[std::string(popup) + ".psd"] = pageImage({"yes"});
    images["popup_net_wait.psd"] = pageImage({"leave"});
    JPtr<JScene> lost = pageImage({"ok"});
    // The description declares no control "info"; the sheet exists in the image alone.
    addTextSheet(*lost, "info");
    images["popup_net_lost.psd"] = lost;
    JPtr<JScene> options = pageImage({"apply"});
    for (const char* name : kOptionChoosers)
        addTextSheet(*options, name);
    images["page_options_set.psd"] = options;
    // Binding the menus looks up both the layer and the text by these names, so renaming either
    // breaks the set-up.
    JPtr<JScene> target = pageImage({}, {"targetAction_prevnext"});
    addTextSheet(*target, "targetAction");
    images["targetActions.psd"] = target;

    // Not stored in images: openLayeredTestImage serves this scene under the name
    // "game_subtitles.psd".
    subtitles = makeJ<JScene>();
    addTextSheet(*subtitles, "subtitlelinetext");
    JPtr<JPSDPath> path = makeJ<JPSDPath>();
    // The height is 30 - 10 = 20 units, and the scaling by 0.5 below makes it 10. MenuSetupTest
    // expects a subtitle step of -10 in y from these numbers, so change them together.
    path->bounds = CBoundingBoxf({0, 10, 0}, {100, 30, 0});
    path->setTransform(CMatrix::scaling(0.5f, 0.5f, 1.0f));
    path->setName("subtitleline");
    subtitles->addChild(path.get());
    subtitles->namedNodes["Pathes\\subtitleline"] = path;
}

} // namespace Tk3D::Testing
