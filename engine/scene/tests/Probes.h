// Nodes that record what traversals do to them.
#pragma once

#include <functional>
#include <string>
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

} // namespace Tk3D::Testing
