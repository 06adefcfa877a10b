// J3DPath: a node carrying polylines of 3D points authored with the scene. It draws nothing; its
// points take part in the bounds of the groups that contain it.
#pragma once

#include <vector>

#include "engine/scene/Node.h"

namespace Tk3D {

class J3DPath : public JNode {
public:
    struct CPolyline {
        bool closed = false;           // the last point connects back to the first
        std::vector<CVector3f> points; // in the node's own space
    };

    J3DPath() = default;
    J3DPath(const J3DPath& source, CloneMap* map) : JNode(source, map), m_polylines(source.m_polylines) {}
    TK3D_SCENE_CLONE(J3DPath)

    // The polylines themselves, for filling and reading.
    std::vector<CPolyline>& getPolylines() { return m_polylines; }
    const std::vector<CPolyline>& getPolylines() const { return m_polylines; }

    // Every point of every polyline extends the box (in the node's own space).
    void computeBounds(CBoundingBoxf& box) override
    {
        for (const CPolyline& line : m_polylines)
            for (const CVector3f& p : line.points)
                box.extend(p);
    }

private:
    std::vector<CPolyline> m_polylines;
};

} // namespace Tk3D
