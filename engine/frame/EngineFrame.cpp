#include "engine/frame/EngineFrame.h"

#include "engine/core/Clock.h"
#include "engine/scene/Node.h"

namespace Tk3D {

namespace {

struct CFrameState {
    JPtr<JNode> root;
    bool rootChanged = false;
    int32_t frameStep = -1;
};

CFrameState& frameState()
{
    static CFrameState state;
    return state;
}

} // namespace

void setRootScene(JNode* root)
{
    CFrameState& s = frameState();
    if (root == s.root.get())
        return;
    s.rootChanged = true;
    s.root = root;
}

JPtr<JNode> getRootScene()
{
    return frameState().root;
}

bool isRootChanged()
{
    return frameState().rootChanged;
}

void engineFrameMove(uint32_t ms)
{
    CFrameState& s = frameState();
    frameClock().advance(ms);
    s.frameStep = static_cast<int32_t>(ms);
    s.rootChanged = true;
    while (s.root && s.rootChanged) {
        // The update may replace the root; the reference keeps the running root alive until its
        // update returns, and a replacement is updated in the same frame.
        JPtr<JNode> running = s.root;
        s.rootChanged = false;
        running->update();
    }
    s.frameStep = -1;
}

int32_t currentFrameStep()
{
    return frameState().frameStep;
}

} // namespace Tk3D
