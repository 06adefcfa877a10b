// JCircleBar: a dial. Dragging inside the region "<name>_region" turns the picture
// "<name>_arrow" about the region's centre and maps the angle between the two limits to a value
// from 0 to `maxValue`.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"
#include "engine/scene/Group.h"
#include "engine/scene/Value.h"
#include "engine/ui/HandlerList.h"

namespace Tk3D {
class CStructuredDataText;
}

namespace Tk3D::UI {

class JButton;
class JUIObject;

class JCircleBar : public JGroup {
public:
    JCircleBar();

    // Reads the optional keys "baseAngle", "maxAngle", "maxValue" and "minAngle" (degrees), in this
    // order, brings the limits into one turn and takes the arrow and region from `page`. Equal
    // limits and a "maxValue" below 1 are refused with the reader's position.
    void read(CStructuredDataText& in, const JUIObject& page);
    // Children; while the left button is down over the region, the value under the mouse; then
    // the arrow at the value.
    void update() override;

    // The value for a mouse angle (radians, -1..1 space), before the change check.
    int32_t valueAtAngle(float angle) const;

    CVector3f centre;
    CVector3f centreOnScreen;
    int32_t maxValue = 10;
    float baseAngle = 0;
    float minAngle = -3.14159265f;
    float maxAngle = 3.14159265f;
    JPtr<JNode> arrow;
    JPtr<JButton> region;
    JPtr<JAbstractValue<int>> value;
    CHandlerList<JNode*> onChangeValue; // argument: the circle bar
};

} // namespace Tk3D::UI
