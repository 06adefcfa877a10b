// The fixture of the user-interface tests on the device: pages made from test PSD files in a
// mounted temporary folder, run by the engine's frame with the mouse and typed characters written
// per frame, the back buffer read back after each frame.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "engine/app/PointerInput.h"
#include "engine/app/TypedCharacters.h"
#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/psd/PSDScene_win.h"
#include "engine/psd/tests/PSDWriter.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/sheets/tests/SheetDevice_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIRoot.h"

namespace Tk3D::UI::Testing {

using namespace Tk3D::Testing;

constexpr uint32_t kWidth = 256, kHeight = 128;
constexpr uint32_t kBack = 0x202020, kNormal = 0x2040C0, kOver = 0x20C040, kPress = 0xC02020, kPanel = 0xC0C0C0;

inline CPSDTestLayer whiteTextLayer(const std::string& name, const std::string& text, int32_t x, int32_t baseline,
                                    float size, int32_t top, int32_t w, int32_t h)
{
    return textLayer(name, text, x, baseline, size, top, w, h);
}

struct CClickCounter {
    void click(JNode* arg)
    {
        ++count;
        last = arg;
    }
    int count = 0;
    JNode* last = nullptr;
};

class UIPageTest : public SheetDeviceTest {
protected:
    UIPageTest() : SheetDeviceTest(kWidth, kHeight) {}
    void SetUp() override
    {
        SheetDeviceTest::SetUp();
        ASSERT_EQ(mountResources(m_files.path().c_str()), 1);
        installPSDSceneLoader();
        typedCharacters().clear();
        pointerInput() = {};
    }
    void TearDown() override
    {
        setRootScene(nullptr);
        JUIRoot::reset(true);
        uiState().postQuit = nullptr;
        setLayeredImageSceneLoader(nullptr);
        clearResourceCaches();
        SheetDeviceTest::TearDown();
    }

    // A page named `name` under `parent` (the root, a submenu) holding a copy of the PSD scene
    // (cached scenes are shared).
    JPtr<JUIObject> addPsdPage(JUIObject* parent, const std::string& name, const std::string& file,
                               const std::vector<uint8_t>& bytes)
    {
        m_files.write(file, bytes);
        JPtr<JScene> cached = openScene(file.c_str());
        JPtr<JScene> scene(static_cast<JScene*>(cached->clone().get()));
        JPtr<JUIObject> page = makeJ<JUIObject>();
        page->setName(name);
        parent->addChild(page.get());
        registerControl(parent, page.get());
        addSceneToPage(page.get(), scene.get());
        return page;
    }

    // One application frame with the mouse on pixel (px, py): the engine's update and render, then
    // the back buffer read back.
    void frame(int px, int py, bool left, const std::string& typed = "", int32_t wheel = 0)
    {
        PointerInput& p = pointerInput();
        p.current = {};
        p.current.x = (float(px) + 0.5f) * 2.0f / float(kWidth) - 1.0f;
        p.current.y = 1.0f - (float(py) + 0.5f) * 2.0f / float(kHeight);
        p.current.left = left;
        p.current.wheel = wheel;
        typedCharacters() = typed;
        engineFrameMove(16);
        typedCharacters().clear();
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR(0xFF000000), 1.0f, 0);
        engineRender();
        p.previous = p.current;
        pixels = dev.readBackBuffer();
        ASSERT_FALSE(pixels.empty());
    }

    // A click: pressed in one frame, released in the next.
    void click(int px, int py)
    {
        frame(px, py, true);
        frame(px, py, false);
    }

    TempTree m_files;
};

} // namespace Tk3D::UI::Testing
