// The options page: eleven selectors read from the settings when the page shows, and "apply",
// which stores them and re-applies the video and audio settings that changed.
#include <windows.h>

#include <d3d9.h>

#include "engine/app/Application_win.h"
#include "engine/app/DisplayModes_win.h"
#include "engine/device/Device_win.h"
#include "engine/sound/SoundMath.h"
#include "engine/sound/SoundSystem_win.h"
#include "engine/text/TextTable.h"
#include "engine/ui/Button.h"
#include "engine/ui/PrevNextLine_win.h"
#include "game/menus/MenuLookups_win.h"
#include "game/menus/OptionValues.h"
#include "game/pool/World.h"
#include "game/world/SoundEvents_win.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D {

namespace {

// The selectors in the page's order, with the world's field and the fixed items of each (keys are
// localised; an empty list is filled when the page shows).
struct CSelectorEntry {
    // Each entry ties a control's name on the page to the CWorldDevice member that holds it, so
    // that one loop in bindOptionsPages binds all the selectors.
    const char* name;
    // A pointer to member: `d.*entry.field` gives the selector's own slot in the world's device
    // part, which getNamedControl fills directly.
    JPtr<UI::JPrevNextLine> CWorldDevice::*field;
    std::vector<std::string> items;
    // True when the items are text keys to pass through getText; false when they are shown as they
    // stand, such as the numbers.
    bool localised;
};

// Items rise in steps of 5 from `first`: numberItems(5, 20) ends at 5 + 5 * 19 = "100", and
// numberItems(0, 21) at 5 * 20 = "100".
std::vector<std::string> numberItems(int32_t first, int32_t count)
{
    std::vector<std::string> items;
    for (int32_t i = 0; i < count; ++i)
        items.push_back(std::to_string(first + 5 * i));
    return items;
}

// Built at the first call and shared afterwards. The item counts and their order must match what
// the index conversions of OptionValues.h expect, since the selectors hand over bare indices.
const std::vector<CSelectorEntry>& selectorEntries()
{
    static const std::vector<CSelectorEntry> entries = {
        {"mode", &CWorldDevice::modeSelector, {}, false},
        {"alias", &CWorldDevice::antialiasSelector, {}, false},
        {"detail", &CWorldDevice::detailSelector, {"opt_low", "opt_medium", "opt_high"}, true},
        {"vsync", &CWorldDevice::vsyncSelector, {"opt_off", "opt_on", "opt_triple"}, true},
        {"post", &CWorldDevice::postSelector, {}, false},
        {"invert", &CWorldDevice::invertSelector, {"opt_off", "opt_on"}, true},
        {"sens", &CWorldDevice::sensitivitySelector, numberItems(5, kSensitivityItems), false},
        {"hw", &CWorldDevice::hwSoundSelector, {"opt_off", "opt_on"}, true},
        {"quality", &CWorldDevice::soundQualitySelector, {"opt_low", "opt_medium", "opt_high"}, true},
        {"volume", &CWorldDevice::volumeSelector, numberItems(0, kVolumeItems), false},
        {"mvolume", &CWorldDevice::musicVolumeSelector, numberItems(0, kVolumeItems), false},
    };
    return entries;
}

// The settings the page shows, gathered from the engine and the world.
COptionSettings gatherSettings(const JWorld& world)
{
    const AppSettings& app = application().settings;
    COptionSettings s;
    s.width = app.width;
    s.height = app.height;
    s.bits = app.bitsPerPixel;
    s.antiAliasing = app.antiAliasing;
    s.vsyncType = app.vsyncType;
    // The size drawn now: the device's back buffer (the window's client area when windowed).
    ComPtr<IDirect3DSwapChain9> chain;
    D3DPRESENT_PARAMETERS present{};
    // Without a device, or when either call fails, both sizes stay 0, which stands for "unknown"
    // when the mode in use is looked up.
    if (IDirect3DDevice9* device = getDevice();
        device && SUCCEEDED(device->GetSwapChain(0, chain.put())) && SUCCEEDED(chain->GetPresentParameters(&present))) {
        s.inUseWidth = present.BackBufferWidth;
        s.inUseHeight = present.BackBufferHeight;
    }
    s.textureResDegradation = textureSettings().resDegradation;
    s.postProcessing = world.postProcessing;
    s.invertY = world.invertY;
    s.sensitivity = world.sensitivity;
    s.hwAccel = app.hwAccel;
    s.samplesPerSec = app.samplesPerSec;
    s.volume = world.volume;
    s.musicVolume = world.musicVolume;
    return s;
}

// Writes back what gatherSettings read, except the size drawn now, which is only an observation of
// the device. The values go to three places: the application's settings, the texture settings and
// the world.
void storeSettings(const COptionSettings& s, JWorld& world)
{
    AppSettings& app = application().settings;
    app.width = s.width;
    app.height = s.height;
    app.bitsPerPixel = s.bits;
    app.antiAliasing = s.antiAliasing;
    app.vsyncType = s.vsyncType;
    textureSettings().resDegradation = s.textureResDegradation;
    world.postProcessing = s.postProcessing;
    world.invertY = s.invertY;
    world.sensitivity = s.sensitivity;
    app.hwAccel = s.hwAccel;
    app.samplesPerSec = s.samplesPerSec;
    world.volume = s.volume;
    world.musicVolume = s.musicVolume;
}

// The full-screen modes the device's Direct3D object lists for the settings' adapter and its
// first device type, each with its antialiasing quality levels (0 when the check fails).
std::vector<CDisplayModeRecord> listDisplayModes()
{
    std::vector<CDisplayModeRecord> modes;
    IDirect3DDevice9* device = getDevice();
    ComPtr<IDirect3D9> d3d;
    // GetDirect3D hands out a counted reference, which the ComPtr gives back on return. Without a
    // device the list is empty.
    if (!device || FAILED(device->GetDirect3D(d3d.put())))
        return modes;
    AdapterTable table;
    enumerateDisplayModes(table, d3d.get());
    // An adapter number past the table falls back to 0: adapter 2 with one adapter listed gives 0.
    // An empty table gives 0 too, so the emptiness test below must come before any indexing.
    const uint32_t adapterIndex = application().settings.adapter < table.size() ? application().settings.adapter : 0;
    if (table.empty() || table[adapterIndex].devices.empty())
        return modes;
    const D3DDeviceInfo& info = table[adapterIndex].devices.front();
    for (const D3DModeInfo& mode : info.modes) {
        DWORD levels = 0;
        if (FAILED(d3d->CheckDeviceMultiSampleType(0, info.deviceType, mode.format, FALSE, D3DMULTISAMPLE_NONMASKABLE,
                                                   &levels)))
            levels = 0;
        modes.push_back({mode.width, mode.height, displayModeBits(uint32_t(mode.format)), uint32_t(levels)});
    }
    return modes;
}

// None when there is no primary buffer or its volume can't be read; onShowOptions then leaves the
// volume selector at what it showed.
std::optional<int32_t> outputVolume()
{
    IDirectSoundBuffer* primary = getPrimarySoundBuffer();
    LONG volume = 0;
    if (!primary || FAILED(primary->GetVolume(&volume)))
        return std::nullopt;
    return int32_t(volume);
}

} // namespace

// Hooks the handlers and fills the fixed item lists. Items are appended without clearing the list
// first, so a second call on the same controls would list them twice.
void JWorld::bindOptionsPages()
{
    CWorldDevice& d = worldDevice(*this);
    JPtr<UI::JUIObject> options = lookupPage("page_options_set");
    options->onShow.hook(this, &JWorld::onShowOptions);
    for (const CSelectorEntry& entry : selectorEntries()) {
        JPtr<UI::JPrevNextLine>& selector = d.*entry.field;
        options->getNamedControl(entry.name, selector);
        selector->onChangeSelected.hook(this, &JWorld::onOptionChanged);
        // Localised texts are fetched here, once; the lists left empty in the table are built by
        // onShowOptions each time the page shows.
        for (const std::string& item : entry.items)
            selector->items.push_back(entry.localised ? getText(item) : item);
    }
    options->getNamedControl("apply", d.applyButton);
    d.applyButton->onClick.hook(this, &JWorld::onApplyOptions);

    JPtr<UI::JUIObject> keys = lookupPage("page_options_key");
    keys->onShow.hook(this, &JWorld::onShowKeyPage);
    keys->getNamedControl("table0", d.keyTable);
    d.keyTable->onChangeSelected.hook(this, &JWorld::onKeyRowSelect);
}

// Hooked to all the selectors: a change on one of them makes "apply" available, even if the player
// then returns to the old value.
void JWorld::onOptionChanged(JNode*)
{
    if (device && device->applyButton)
        device->applyButton->setEnabled(true);
}

// Order matters here: the modes are gathered first, then the item lists built from them, and last
// the selected indices, which count into those lists.
void JWorld::onShowOptions(JNode*)
{
    if (!device || !device->applyButton)
        return;
    CWorldDevice& d = *device;
    d.applyButton->setEnabled(false);

    const COptionSettings settings = gatherSettings(*this);
    // Kept in the world because onApplyOptions looks up the chosen index in this same list. The
    // mode in use may be put in front, which shifts the other indices, so that happens before
    // texts and indices are made.
    displayModes = listDisplayModes();
    listModeInUse(displayModes, settings);
    d.modeSelector->items.clear();
    // The antialiasing list is as long as the best mode needs: with levels 0, 2 and 4 among the
    // modes it holds "off" and four more items, for 2 to 5.
    uint32_t maxLevels = 0;
    for (const CDisplayModeRecord& mode : displayModes) {
        d.modeSelector->items.push_back(displayModeText(mode));
        maxLevels = std::max(maxLevels, mode.levels);
    }
    d.antialiasSelector->items = antialiasItems(getText("opt_off"), getText("opt_antialias_On"), maxLevels);

    // A viewport that can't post-process leaves "off" as the only item, so the player has nothing
    // else to choose.
    const bool postAvailable = d.viewport && d.viewport->isPostProcessEnabled();
    d.postSelector->items = {getText("opt_off")};
    if (postAvailable)
        d.postSelector->items.push_back(getText("opt_on"));

    const COptionIndices shown = optionIndicesFor(settings, displayModes, postAvailable, outputVolume());
    d.detailSelector->selected = shown.detail;
    d.vsyncSelector->selected = shown.vsync;
    if (shown.mode)
        d.modeSelector->selected = *shown.mode;
    // Remembered so that onApplyOptions can tell a mode the player picked from the one the page
    // merely showed; -1 when no mode was found.
    shownDisplayMode = shown.mode.value_or(-1);
    d.antialiasSelector->selected = shown.alias;
    d.postSelector->selected = shown.post;
    if (shown.volume)
        d.volumeSelector->selected = *shown.volume;
    d.musicVolumeSelector->selected = shown.mvolume;
    d.soundQualitySelector->selected = shown.quality;
    d.hwSoundSelector->selected = shown.hw;
    d.invertSelector->selected = shown.invert;
    d.sensitivitySelector->selected = shown.sens;
}

void JWorld::onApplyOptions(JNode*)
{
    if (!device || !device->applyButton)
        return;
    CWorldDevice& d = *device;
    d.applyButton->setEnabled(false);

    COptionIndices chosen;
    // An untouched selector leaves the mode empty, so the stored full-screen mode is not
    // overwritten. With 1024 x 768 stored but not listed and a window of 800 x 600, the page shows
    // 800 x 600; changing only the volume must not store that size.
    if (d.modeSelector->selected != shownDisplayMode)
        chosen.mode = d.modeSelector->selected;
    chosen.alias = d.antialiasSelector->selected;
    chosen.detail = d.detailSelector->selected;
    chosen.vsync = d.vsyncSelector->selected;
    chosen.post = d.postSelector->selected;
    chosen.invert = d.invertSelector->selected;
    chosen.sens = d.sensitivitySelector->selected;
    chosen.hw = d.hwSoundSelector->selected;
    chosen.quality = d.soundQualitySelector->selected;
    chosen.volume = d.volumeSelector->selected;
    chosen.mvolume = d.musicVolumeSelector->selected;

    // Gathered anew, so that the chosen values are compared with the settings as they are now, not
    // as they were when the page was shown.
    COptionSettings settings = gatherSettings(*this);
    const COptionChanges changes = applyOptionIndices(chosen, displayModes, settings);
    // Stored before anything is applied: applyVideoSettings and applyAudioSettings are passed no
    // settings, and `postProcessing` and `volume` below are the world's fields just written.
    storeSettings(settings, *this);
    if (d.viewport) {
        d.viewport->setChanged(true);
        d.viewport->setBloomRequested(postProcessing);
    }

    // 1 passes false for a reset of the device, 2 passes true for a device created anew.
    if (changes.video)
        application().applyVideoSettings(changes.video == 2, false);
    // The queue is emptied before the sound output is re-created and the playlist loaded after it.
    // The two waits block the calling thread for 332 ms in all.
    if (changes.audio) {
        clearMusicQueue();
        Sleep(166);
        application().applyAudioSettings();
        Sleep(166);
        loadPlaylist();
    }
    // Runs on every apply, also when the audio settings did not change.
    playCurrentMusic();

    // Fetched only now, because applyAudioSettings may have replaced the sound output and with it
    // the buffer.
    if (IDirectSoundBuffer* primary = getPrimarySoundBuffer()) {
        // A negative volume, such as the -1 that COptionSettings starts with, leaves the buffer's
        // volume alone.
        if (volume >= 0)
            primary->SetVolume(volumeToHundredthsDb(volume));
        // Played after the volume is set, on every apply that finds a primary buffer.
        effects().playSound("Ball_Pit", CMatrix::identity(), 10000.0f);
    }
}

} // namespace Tk3D
