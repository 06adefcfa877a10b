// What the user-interface tests share: hit areas in screen coordinates, a scene laid out as the
// PSD reader lays one out, and frames driven with the mouse and typed characters.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "engine/app/PointerInput.h"
#include "engine/app/TypedCharacters.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/ViewState.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIRoot.h"

namespace Tk3D::UI::Testing {

// A pickable rectangle of the -1..1 screen that reports itself hit, as a PSD path does. The point
// is taken into the area's own space first, so that moved copies hit where they stand. Its bounds
// are the rectangle, or the pixel box it was made from.
class CHitArea : public JNode {
public:
    CHitArea(float left, float bottom, float right, float top)
        : m_left(left), m_bottom(bottom), m_right(right), m_top(top), m_bounds({left, bottom, 0}, {right, top, 0})
    {
        setMask(2, 1, 0, 1);
        setVisible(false);
        setHandler(static_cast<Handler>(&CHitArea::hitTest));
    }
    CHitArea(const CHitArea& source, CloneMap* map)
        : JNode(source, map), m_left(source.m_left), m_bottom(source.m_bottom), m_right(source.m_right),
          m_top(source.m_top), m_bounds(source.m_bounds)
    {
        setHandler(static_cast<Handler>(&CHitArea::hitTest));
    }
    TK3D_SCENE_CLONE(CHitArea)

    // An area given in screen pixels of screenSize() (x right, y down), with that pixel box as bounds.
    static JPtr<CHitArea> fromPixels(float x0, float y0, float x1, float y1)
    {
        const ScreenSize& size = screenSize();
        const float w = float(size.width), h = float(size.height);
        JPtr<CHitArea> area = makeJ<CHitArea>(2 * x0 / w - 1, 1 - 2 * y1 / h, 2 * x1 / w - 1, 1 - 2 * y0 / h);
        area->m_bounds = {{x0, y0, 0}, {x1, y1, 0}};
        return area;
    }

    int hitTest()
    {
        CSceneQueries& q = sceneQueries();
        const CVector3f p = getInverseWorldMatrix().transformCoord(q.eventFrom);
        if (p.x < m_left || p.x > m_right || p.y < m_bottom || p.y > m_top)
            return 0;
        q.eventHit = this;
        return 1;
    }
    void computeBounds(CBoundingBoxf& box) override { box.merge(m_bounds); }

private:
    float m_left, m_bottom, m_right, m_top;
    CBoundingBoxf m_bounds;
};

struct CTestArea {
    std::string name;
    float left, bottom, right, top;
    bool pixels = false; // left, bottom, right, top are x0, y0, x1, y1 in screen pixels
};

// Hit areas first (pickable), then layers (not pickable), each registered under its plain name
// and under "Pathes\" or "Layers\" with it; the scene itself is pickable.
inline JPtr<JScene> testScene(const std::vector<CTestArea>& areas, const std::vector<std::string>& layers)
{
    JPtr<JScene> scene = makeJ<JScene>();
    scene->setMask(2, 1, 0, 1);
    for (const CTestArea& a : areas) {
        JPtr<JNode> area = a.pixels ? CHitArea::fromPixels(a.left, a.bottom, a.right, a.top)
                                    : makeJ<CHitArea>(a.left, a.bottom, a.right, a.top);
        area->setName(a.name);
        scene->addChild(area.get());
        scene->namedNodes[a.name] = area;
        scene->namedNodes["Pathes\\" + a.name] = area;
    }
    for (const std::string& name : layers) {
        JPtr<JNode> layer = makeJ<JNode>();
        layer->setName(name);
        scene->addChild(layer.get());
        scene->namedNodes[name] = layer;
        scene->namedNodes["Layers\\" + name] = layer;
    }
    return scene;
}

// Counts the calls of one event and can act inside them.
struct CEventRecorder {
    void handle(JNode* arg)
    {
        args.push_back(arg);
        if (then)
            then(arg);
    }
    int count() const { return int(args.size()); }
    std::vector<JNode*> args;
    std::function<void(JNode*)> then;
};

// Every test starts with a fresh root registered under "" and counts quit messages.
class UITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        JUIRoot::reset(true);
        quits().clear();
        uiState().postQuit = [](int code) { quits().push_back(code); };
        pointerInput() = {};
        screenSize() = {};
        typedCharacters().clear();
        CStructuredDataText empty;
        empty.open("", 0);
        root = JUIRoot::create(empty);
    }
    void TearDown() override
    {
        root = nullptr;
        JUIRoot::reset(true);
        uiState().postQuit = nullptr;
        typedCharacters().clear();
    }

    // A page named `name` under `parent`, registered.
    template <class Page = JUIObject>
    JPtr<Page> addPage(JGroup* parent, const std::string& name)
    {
        JPtr<Page> page = makeJ<Page>();
        page->setName(name);
        parent->addChild(page.get());
        registerControl(dynamic_cast<JUIObject*>(parent), page.get());
        return page;
    }

    // A page that is not shown (as pages shown modally start).
    JPtr<JUIObject> addHiddenPage(JGroup* parent, const std::string& name)
    {
        JPtr<JUIObject> page = addPage(parent, name);
        page->setVisible(false);
        page->setActive(false);
        return page;
    }

    // One frame: the mouse at (x, y) with the left button held or not, the typed characters,
    // then the current root's update as the engine runs it (through the root alone).
    void frame(float x, float y, bool left = false, const std::string& typed = "", int32_t wheel = 0)
    {
        PointerInput& p = pointerInput();
        p.current = {};
        p.current.x = x;
        p.current.y = y;
        p.current.left = left;
        p.current.wheel = wheel;
        typedCharacters() = typed;
        if (JUIRoot* current = uiState().root.get())
            current->update();
        typedCharacters().clear();
        p.previous = p.current;
        advanceRenderFrame();
    }

    // The same at a pixel position of screenSize().
    void framePx(float px, float py, bool left = false, int32_t wheel = 0)
    {
        const ScreenSize& size = screenSize();
        frame(2 * px / float(size.width) - 1, 1 - 2 * py / float(size.height), left, "", wheel);
    }

    // A reader over `text`, which must outlive it.
    static void openText(CStructuredDataText& in, const std::string& text) { in.open(text.data(), text.size()); }

    static std::vector<int>& quits()
    {
        static std::vector<int> codes;
        return codes;
    }

    JPtr<JUIRoot> root;
};

} // namespace Tk3D::UI::Testing
