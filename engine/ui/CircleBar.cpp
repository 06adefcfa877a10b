/*
 * Turns the mouse position into a value on a dial, and the value into the rotation of a picture.
 * read() fixes the limits and the region's centre, and update() then uses them for both the mouse
 * angle and the arrow. The value is fetched anew from its value object at each update, so a change
 * made elsewhere moves the arrow too, but without raising onChangeValue.
 */
#include "engine/ui/CircleBar.h"

#include <algorithm>
#include <cmath>

#include "engine/app/PointerInput.h"
#include "engine/scene/Bounds.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollBar.h"
#include "engine/ui/UIObject.h"

namespace Tk3D::UI {

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kFullTurn = 6.2831853f;
} // namespace

// update() dereferences `value` without a check, so it must never be null; a replacement has to be
// a real object.
JCircleBar::JCircleBar() : value(makeJ<JValue<int>>(0)) {}

void JCircleBar::read(CStructuredDataText& in, const JUIObject& page)
{
    invalidate();
    float base = 0, maxDegrees = 180.0f, minDegrees = -180.0f;
    int32_t values = 10;
    in.readFloatIf("baseAngle", base);
    in.readFloatIf("maxAngle", maxDegrees);
    const bool hasMaxValue = in.readIntIf("maxValue", values);
    in.readFloatIf("minAngle", minDegrees);
    // Both divide the angle into values: a dial without them has nothing to map.
    if (hasMaxValue && values < 1)
        throw CStructuredDataText::exception(in, "\"maxValue\" of circle bar \"" + name() + "\" must be at least 1");
    if (minDegrees == maxDegrees)
        throw CStructuredDataText::exception(in, "\"minAngle\" and \"maxAngle\" of circle bar \"" + name() +
                                                     "\" must differ");
    float lo = std::min(minDegrees, maxDegrees), hi = std::max(minDegrees, maxDegrees);
    // Limits of -450 and -300 degrees become -90 and 60. Swapped limits give the same dial, since
    // they are sorted first.
    while (lo < -360)
        lo += 360;
    while (hi < lo)
        hi += 360;
    while (hi > 360)
        hi -= 360;
    // For example -400 and -40 both end at -40, and valueAtAngle() would divide by zero.
    if (lo == hi) // limits a whole number of turns apart
        throw CStructuredDataText::exception(in, "\"minAngle\" and \"maxAngle\" of circle bar \"" + name() +
                                                     "\" must differ");
    // Stored only after all checks, so a refused dial keeps its former limits.
    maxValue = values;
    minAngle = lo * kDegreesToRadians;
    maxAngle = hi * kDegreesToRadians;
    baseAngle = base * kDegreesToRadians;

    page.getNamedControl(name() + "_arrow", arrow);
    page.getNamedControl(name() + "_region", region);
    CBoundingBoxf box;
    region->computeBounds(box);
    centre = (box.min + box.max) * 0.5f;
    JNode* parent = region->getParent();
    centreOnScreen = parent ? parent->getWorldMatrix().transformCoord(centre) : centre;
}

int32_t JCircleBar::valueAtAngle(float angle) const
{
    const float lo = std::min(minAngle, maxAngle), hi = std::max(minAngle, maxAngle);
    float a;
    // Picks the turn in which the angle falls between the limits. With limits of 90 and 300
    // degrees a mouse at -100 counts as 260, and ten values give round(170 / 210 * 10) = 8.
    if (hi > angle + kFullTurn)
        a = angle > lo ? angle : angle + kFullTurn;
    else
        a = angle - kFullTurn > lo ? angle - kFullTurn : angle;
    int32_t index = int32_t(std::lround((a - minAngle) / (maxAngle - minAngle) * float(maxValue)));
    // Outside the arc the nearer limit wins, having the larger cosine of the difference. With
    // limits of -90 and 60 degrees, a mouse at 170 is 110 from the maximum but 100 from the
    // minimum, so the result is 0.
    if (index < 0 || index > maxValue)
        index = std::cos(a - maxAngle) >= std::cos(a - minAngle) ? maxValue : 0;
    return index;
}

void JCircleBar::update()
{
    // A handler of onChangeValue may release the last other reference, and the arrow is still
    // turned after it.
    JPtr<JCircleBar> keep(this);
    JGroup::update();
    int v = readIntValue(*value);
    const PointerState& mouse = pointerInput().current;
    if (mouse.left && region && region->hovered) {
        const int32_t index = valueAtAngle(std::atan2(mouse.y - centreOnScreen.y, mouse.x - centreOnScreen.x));
        if (index != v) {
            v = index;
            // Written before the raise, so that handlers read the new value.
            writeIntValue(*value, v);
            onChangeValue.raise(this);
        }
    }
    if (arrow) {
        // At `baseAngle` the picture is unturned: limits of -180 and 180, a base of 90 and value 5
        // of 10 give a turn of -90 degrees.
        const float turn = minAngle + (maxAngle - minAngle) * float(v) / float(maxValue) - baseAngle;
        arrow->setTransform(CMatrix::translation(-centre.x, -centre.y, -centre.z) * CMatrix::rotationZ(-turn) *
                            CMatrix::translation(centre.x, centre.y, centre.z));
    }
}

} // namespace Tk3D::UI
