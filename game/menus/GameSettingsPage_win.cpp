// The game settings page "common_game_settings": the game type, cue, table and room choices.
#include "engine/core/Clock.h"
#include "engine/core/NameCompare.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/texture/TextureValue_win.h"
#include "engine/ui/Button.h"
#include "engine/ui/RadioGroup.h"
#include "game/menus/MenuLookups_win.h"
#include "game/world/MenuRules.h"
#include "game/pool/Game.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

constexpr int32_t kRoomReloadDelay = 4; // frames between a change and its room reload

// The button of the group's selected item; null without a selection or button.
UI::JButton* selectedButton(const UI::JRadioGroup* group)
{
    if (!group || group->selected < 0 || size_t(group->selected) >= group->items.size())
        return nullptr;
    return group->items[size_t(group->selected)].button.get();
}

// The group `name` of the page, kept in `field`, with `handler` on its OnChangeSelected.
void bindSettingsGroup(JWorld& world, const UI::JUIObject& page, const char* name, JPtr<UI::JRadioGroup>& field,
                       void (JWorld::*handler)(JNode*))
{
    page.getNamedControl(name, field);
    field->onChangeSelected.hook(&world, handler);
}

} // namespace

void JWorld::bindGameSettingsPage()
{
    JPtr<UI::JUIObject> page = lookupPage("common_game_settings");
    page->onShow.hook(this, &JWorld::onShowGameSettings);

    // Items whose button names no game type cannot be chosen: greyed where the picture has a
    // "disabled" look, else not shown at all.
    bindSettingsGroup(*this, *page, "game_type", gameTypeGroup, &JWorld::onGameTypeChanged);
    for (const UI::JRadioGroup::CItem& item : gameTypeGroup->items) {
        UI::JButton* button = item.button.get();
        if (!button || findGameType(button->name()))
            continue;
        if (button->getDisabledLayer())
            button->setEnabled(false);
        else
            button->setVisible(false);
    }

    bindSettingsGroup(*this, *page, "cue_type", cueTypeGroup, &JWorld::onCueTypeChanged);

    // Only the second table can be chosen.
    bindSettingsGroup(*this, *page, "table_type", tableTypeGroup, &JWorld::scheduleRoomReload);
    for (size_t i = 0; i < tableTypeGroup->items.size(); ++i)
        if (UI::JButton* button = tableTypeGroup->items[i].button.get())
            button->setEnabled(i == 1);

    // A room whose scene is missing cannot be chosen; the others keep their state.
    bindSettingsGroup(*this, *page, "room_type", roomTypeGroup, &JWorld::scheduleRoomReload);
    for (size_t i = 0; i < roomTypeGroup->items.size(); ++i) {
        UI::JButton* button = roomTypeGroup->items[i].button.get();
        if (button && !resourceExists(roomSceneName(int32_t(i)), "Models"))
            button->setEnabled(false);
    }
}

void JWorld::onShowGameSettings(JNode*)
{
    applyDefaultCamera();
}

void JWorld::onGameTypeChanged(JNode*)
{
    const UI::JButton* button = selectedButton(gameTypeGroup.get());
    JGame* type = button ? findGameType(button->name()) : nullptr;
    if (!type)
        return;
    const bool tableChanged = pendingGame && !equalsIgnoringCase(pendingGame->getTableName(), type->getTableName());
    pendingGame = type;
    JGame::clearAll();
    JGame::destroyAll();
    if (tableChanged)
        scheduleRoomReload(nullptr);
}

void JWorld::onCueTypeChanged(JNode*)
{
    if (!cueTypeGroup || cueTypeGroup->selected < 0)
        return;
    // An index beyond the three textures (a saved game's or the other computer's) changes nothing.
    const char* texture = cueTextureName(cueTypeGroup->selected);
    auto* material = cue && texture ? cue->getNamedMaterial<JMaterial2>("KiyMtl") : nullptr;
    auto* map = material ? dynamic_cast<JModelTextureMap*>(material->getTextureMap("mainMap")) : nullptr;
    if (!map)
        return;
    JPtr<JClass> value = loadTextureValue(texture, "pool_tex/kii");
    if (auto* image = dynamic_cast<JTextureValue*>(value.get()))
        map->setTextureValue(image);
}

void JWorld::scheduleRoomReload(JNode*)
{
    if (waitNode)
        waitNode->setVisible(true);
    pendingRoomLoad = int32_t(frameClock().frameCount) + kRoomReloadDelay;
    effects().showCursor(false);
}

} // namespace Tk3D
