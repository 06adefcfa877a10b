// A world for the menus' network tests: the menus' test description with three table items, the
// first room and the table of the second style in its Media, the game's session texts, this
// layer's DirectPlay classes (platform/dplay8), no input devices and no frame pacing, so that the
// test's calls are its only input. startPeerWorld() starts it with the settings two machines
// share: nine-ball, the first cue and room, the table of the second style, loaded.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/frame/EngineFrame.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollTable_win.h"
#include "game/menus/MenuLookups_win.h"
#include "game/menus/tests/WorldStartFixture_win.h"
#include "platform/dplay8/DirectPlay8_win.h"

namespace Tk3D::Testing {

inline constexpr int32_t kPeerFrameMs = 16;
// The longest any one wait of a network test takes (wall time).
inline constexpr ULONGLONG kPeerWaitMs = 20000;

// The name of the current page of the submenu `menu`.
inline std::string peerCurrentPage(const std::string& menu)
{
    JPtr<UI::JSubMenu> sub;
    UI::getUIObject(menu, sub);
    return sub->getChild(size_t(sub->currentPage))->name();
}

inline bool pageVisible(const std::string& name)
{
    return lookupPage(name)->isVisible();
}

// The text a page's text sheet shows ("" without one).
inline std::string shownText(const char* page, const char* control)
{
    JPtr<JTextSheet> sheet;
    getPageControl(page, control, sheet);
    return sheet && sheet->textImage() ? sheet->textImage()->text : std::string();
}

inline void click(const std::string& page, const std::string& button)
{
    JPtr<UI::JButton> control;
    getPageControl(page, button, control);
    control->onClick.raise(control.get());
}

inline void selectRow(const JPtr<UI::JScrollTable>& table, int32_t row)
{
    table->setSelectedRow(row);
    table->onChangeSelected.raise(table.get());
}

class CPeerWorldFixture : public CWorldStartFixture {
protected:
    void SetUp() override
    {
        menuTables = 3;
        CWorldStartFixture::SetUp();
    }
    void TearDown() override
    {
        if (m_started) {
            shutdownWorld();
            Net::revokeDirectPlay8Classes();
            CoUninitialize();
        }
        globalTextTable() = JTextTable();
        CWorldStartFixture::TearDown();
    }
    void addMediaFiles() override
    {
        CWorldStartFixture::addMediaFiles();
        // The first room and the table of the second style, which the settings below choose.
        writeMediaFile("Models/room_1.scn", writeBallScene());
        writeMediaFile("Models/stol_pool.scn", writeTableScene());
        // The texts the session and the pages show.
        writeMediaFile("locale/strings.txt", bytesOf("gname_9ball \"Nine-ball\"\ngname_billiard \"Billiard\"\n"
                                                     "ptype_local \"Player\"\nptype_remote \"Network player\"\n"
                                                     "ptype_ai \"Computer\"\nnet_sessname_default \"Table %d\"\n"
                                                     "net_join_failed \"The session could not be joined.\"\n"));
    }

    void startPeerWorld()
    {
        CStructuredDataText strings(openResource("locale/strings.txt"), true);
        loadTextTable(globalTextTable(), strings);
        CoInitialize(nullptr);
        ASSERT_EQ(Net::registerDirectPlay8Classes(), S_OK);
        startWorld();
        m_started = true;
        onWorldStarted();
        world().inputSource = nullptr;
        world().updateClock = nullptr;
        JWorld& w = world();
        w.gameTypeGroup->setSelected(w.gameTypeGroup->itemNamed("9ball"), true);
        w.cueTypeGroup->setSelected(0, true);
        w.roomTypeGroup->setSelected(0, true);
        w.tableTypeGroup->setSelected(1, true);
        ASSERT_TRUE(framesUntil([&] { return w.pendingRoomLoad < 0 && w.table; })) << "the table was not loaded";
    }
    // Right after the world has started, before its settings are chosen.
    virtual void onWorldStarted() {}

    // Makes `page` current in its menu; the frame after shows it (its OnShow) and hides the
    // page before (its OnHide).
    void goPage(const std::string& page)
    {
        UI::JUIObject::goMenu(page);
        frame();
    }

    // One engine frame.
    virtual void frame() { engineFrameMove(kPeerFrameMs); }

    // Frames until `done` holds, at most kPeerWaitMs of wall time.
    bool framesUntil(const std::function<bool()>& done)
    {
        const ULONGLONG giveUpAt = GetTickCount64() + kPeerWaitMs;
        while (!done()) {
            if (GetTickCount64() > giveUpAt)
                return false;
            frame();
        }
        return true;
    }

private:
    bool m_started = false;
};

} // namespace Tk3D::Testing
