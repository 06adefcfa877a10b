// Nodes that record what traversals do to them, and a destructor probe.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/Group.h"

namespace Tk3D::Testing {

class ProbeNode : public JNode {
public:
    explicit ProbeNode(std::string label = {}, std::vector<std::string>* log = nullptr)
        : label(std::move(label)), log(log)
    {
    }
    ProbeNode(const ProbeNode& source, CloneMap* map) : JNode(source, map), label(source.label), log(source.log) {}
    TK3D_SCENE_CLONE(ProbeNode)

    void update() override
    {
        ++updates;
        record("update");
        if (onUpdate)
            onUpdate();
    }
    void render(bool soundFlag, IRenderContext*) override
    {
        ++renders;
        lastSoundFlag = soundFlag;
        record("render");
        if (onRender)
            onRender();
    }
    void computeBounds(CBoundingBoxf& box) override
    {
        for (const CVector3f& p : points)
            box.extend(p);
    }

    int updates = 0;
    int renders = 0;
    bool lastSoundFlag = false;
    std::string label;
    std::vector<std::string>* log;
    std::function<void()> onUpdate;
    std::function<void()> onRender;
    std::vector<CVector3f> points;

private:
    void record(const char* what)
    {
        if (log)
            log->push_back(label + ":" + what);
    }
};

// An object of class T that sets *gone when it is destroyed: tests see who releases what, also
// where no sanitizer watches (the Windows tests).
//
//   bool gone = false;
//   JPtr<JNode> node = makeJ<Watched<JNode>>(&gone);
template <class T>
class Watched : public T {
public:
    template <class... Args>
    explicit Watched(bool* gone, Args&&... args) : T(std::forward<Args>(args)...), m_gone(gone)
    {
    }
    ~Watched() { *m_gone = true; }

private:
    bool* m_gone;
};

} // namespace Tk3D::Testing
