// The saved-game pages: "page_loadgame" loads a slot, "page_ingame_savegame" saves the running
// match into a new or a listed slot through the name pop-up "popup_savename_edit", and "yes" of
// "popup_query_delete_save" deletes the selected slot. Both pages list world.savedGames, one row
// per slot in slot order.
#include <iterator>
#include <optional>
#include <string>

#include "engine/ui/Button.h"
#include "engine/ui/InputLine_win.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/UIObject.h"
#include "game/menus/MenuLookups_win.h"
#include "game/menus/SavedGames_win.h"
#include "game/saves/SavedGameSlots_win.h"

namespace Tk3D {

// The page-specific buttons and the pop-up's controls are bound once by bindSavedGamePages.
// `table` and `deleteButton` are pointed anew each time one of the two pages shows, so that the
// shared handlers work on the page in view.
struct CSavedGamePageControls {
    JPtr<UI::JScrollTable> table;   // "table0" of the page shown last
    JPtr<UI::JButton> deleteButton; // "delete" of the page shown last
    JPtr<UI::JButton> loadPlay;     // "play" of "page_loadgame"
    JPtr<UI::JButton> newSave;      // "new" of "page_ingame_savegame"
    JPtr<UI::JButton> replaceSave;  // "replace" of "page_ingame_savegame"
    JPtr<UI::JInputLine> nameInput; // "name" of "popup_savename_edit"
    JPtr<UI::JButton> nameOk;       // "ok" of "popup_savename_edit"
};

namespace {

constexpr const char* kLoadPage = "page_loadgame";
constexpr const char* kSavePage = "page_ingame_savegame";
constexpr const char* kNamePopup = "popup_savename_edit";

// A button that has not been looked up yet is passed over.
void enableSaveButton(const JPtr<UI::JButton>& button, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
}

// The selected row of the table when it is one of its rows; -1 otherwise.
int32_t selectedSaveRow(const CSavedGamePageControls& page, size_t rows)
{
    if (!page.table)
        return -1;
    const int32_t row = page.table->selectedRow;
    // Checked against the table and against the caller's list, so that the result can index either
    // one.
    return row >= 0 && row < page.table->rowCount() && size_t(row) < rows ? row : -1;
}

// Empty when the name line or its text is missing, which checkSaveName then treats like a blank
// name.
std::string saveNameText(const CSavedGamePageControls& page)
{
    return page.nameInput && page.nameInput->text ? page.nameInput->text->getValue() : std::string();
}

} // namespace

// Must run before the handlers below, which use savedGamePage without testing it.
void JWorld::bindSavedGamePages()
{
    savedGamePage = std::make_shared<CSavedGamePageControls>();
    CSavedGamePageControls& page = *savedGamePage;
    // Only the hooks are set through this one; which table the handlers read is decided when a
    // page shows.
    JPtr<UI::JScrollTable> table;

    lookupPage(kLoadPage)->onShow.hook(this, &JWorld::onShowLoadPage);
    getPageControl(kLoadPage, "play", page.loadPlay);
    page.loadPlay->onClick.hook(this, &JWorld::onLoadSelected);
    getPageControl(kLoadPage, "table0", table);
    table->onClickSelected.hook(this, &JWorld::onLoadSelected);
    table->onChangeSelected.hook(this, &JWorld::onSavedGameSelect);

    lookupPage(kSavePage)->onShow.hook(this, &JWorld::onShowSavePage);
    getPageControl(kSavePage, "new", page.newSave);
    page.newSave->onClick.hook(this, &JWorld::onNewSave);
    getPageControl(kSavePage, "replace", page.replaceSave);
    page.replaceSave->onClick.hook(this, &JWorld::onReplaceSave);
    getPageControl(kSavePage, "table0", table);
    table->onClickSelected.hook(this, &JWorld::onReplaceSave);
    table->onChangeSelected.hook(this, &JWorld::onSavedGameSelect);

    lookupPage(kNamePopup)->onShow.hook(this, &JWorld::onShowSaveNameEdit);
    getPageControl(kNamePopup, "name", page.nameInput);
    page.nameInput->onChangeText.hook(this, &JWorld::checkSaveName);
    getPageControl(kNamePopup, "ok", page.nameOk);
    page.nameOk->onClick.hook(this, &JWorld::onConfirmSave);

    JPtr<UI::JButton> yes;
    getPageControl("popup_query_delete_save", "yes", yes);
    yes->onClick.hook(this, &JWorld::onConfirmDeleteSave);
}

void JWorld::onShowLoadPage(JNode*)
{
    getPageControl(kLoadPage, "table0", savedGamePage->table);
    getPageControl(kLoadPage, "delete", savedGamePage->deleteButton);
    refreshSavedGameTable();
}

void JWorld::onShowSavePage(JNode*)
{
    getPageControl(kSavePage, "table0", savedGamePage->table);
    getPageControl(kSavePage, "delete", savedGamePage->deleteButton);
    refreshSavedGameTable();
}

// Rebuilds the rows and savedGameRows together, so that savedGameRows[i] is the slot of row i:
// slots 1, 3 and 7 become rows 0, 1 and 2. Call it after savedGames changes, or rows and slots no
// longer match.
void JWorld::refreshSavedGameTable()
{
    CSavedGamePageControls& page = *savedGamePage;
    savedGameRows.clear();
    if (page.table) {
        page.table->clear();
        int32_t row = 0;
        for (const auto& [slot, entry] : savedGames) {
            page.table->setCellText(row++, 0, entry.date + " " + entry.name);
            savedGameRows.push_back(slot);
        }
        page.table->setSelectedRow(-1);
    }
    // The selection has just been dropped, so no button that acts on a row stays enabled. The
    // buttons of both pages are set, whichever one shows.
    enableSaveButton(page.deleteButton, false);
    enableSaveButton(page.replaceSave, false);
    enableSaveButton(page.loadPlay, false);
}

void JWorld::onSavedGameSelect(JNode*)
{
    CSavedGamePageControls& page = *savedGamePage;
    const bool selected = page.table && page.table->selectedRow >= 0;
    enableSaveButton(page.deleteButton, selected);
    enableSaveButton(page.replaceSave, selected);
    enableSaveButton(page.loadPlay, selected);
}

void JWorld::onLoadSelected(JNode*)
{
    const int32_t row = selectedSaveRow(*savedGamePage, savedGameRows.size());
    // The state changes only after a successful load; a failed one leaves the player on the page.
    if (row >= 0 && loadSavedGame(*this, savedGameRows[size_t(row)]))
        setState(kStateAiming);
}

void JWorld::onNewSave(JNode*)
{
    // -1 asks onConfirmSave to pick a new slot number; onReplaceSave puts a listed slot here
    // instead.
    saveTargetSlot = -1;
    UI::writeStringValue(*savedGamePage->nameInput->text, "");
    // The name was just emptied, so this disables "ok" until something is typed.
    checkSaveName(nullptr);
    UI::JUIObject::showModal(kNamePopup);
}

void JWorld::onReplaceSave(JNode*)
{
    const int32_t row = selectedSaveRow(*savedGamePage, savedGames.size());
    if (row < 0)
        return;
    // The row is used as a position in savedGames, which works because refreshSavedGameTable
    // writes the rows in the map's own order.
    const auto entry = std::next(savedGames.begin(), row);
    saveTargetSlot = entry->first;
    // The old name is offered for editing, so confirming it unchanged saves under the same name.
    UI::writeStringValue(*savedGamePage->nameInput->text, entry->second.name);
    checkSaveName(nullptr);
    UI::JUIObject::showModal(kNamePopup);
}

void JWorld::onShowSaveNameEdit(JNode*)
{
    checkSaveName(nullptr);
}

void JWorld::checkSaveName(JNode*)
{
    const std::string name = saveNameText(*savedGamePage);
    // At least one character other than a blank is needed: "  " finds none and disables "ok".
    // Blanks around a name are kept, since onConfirmSave stores the text as typed.
    enableSaveButton(savedGamePage->nameOk, name.find_last_not_of(' ') != std::string::npos);
}

void JWorld::onConfirmSave(JNode*)
{
    int32_t slot = saveTargetSlot;
    // A new save goes after the highest slot, and gaps are not refilled: with slots 1 and 3 it
    // takes 4, and with none it takes 1.
    if (slot < 0)
        slot = savedGames.empty() ? 1 : savedGames.rbegin()->first + 1;
    const auto previous = savedGames.find(slot);
    // Copied before the assignment below, which creates the entry or overwrites its name; the copy
    // also tells the two cases apart when the save fails.
    const std::optional<CSavedGameEntry> before = previous != savedGames.end()
                                                      ? std::optional<CSavedGameEntry>(previous->second)
                                                      : std::nullopt;
    // Set before saving, because saveGame is given only the world and the slot number, not the
    // name.
    savedGames[slot].name = saveNameText(*savedGamePage);
    if (saveGame(*this, slot)) {
        UI::JUIObject::goMenu("page_ingame_menu");
        return;
    }
    // A failed save lists nothing that is not on disk: a new slot goes, a replaced one keeps its name.
    if (before)
        savedGames[slot] = *before;
    else
        savedGames.erase(slot);
}

void JWorld::onConfirmDeleteSave(JNode*)
{
    const int32_t row = selectedSaveRow(*savedGamePage, savedGameRows.size());
    if (row < 0)
        return;
    const int32_t slot = savedGameRows[size_t(row)];
    // The entry goes only when its file could be deleted, so a failed deletion leaves the save
    // listed.
    if (deleteSlotFile(slot))
        savedGames.erase(slot);
    // Needed in both cases: it brings rows and slots back in line and clears the selection, which
    // disables "delete" until another row is selected.
    refreshSavedGameTable();
}

} // namespace Tk3D
