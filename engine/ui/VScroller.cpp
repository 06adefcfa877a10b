/*
 * Turns mouse input on a thumb button and its track into the first visible line, and moves the
 * thumb to match. init measures both parts; update then runs per frame and takes one of three
 * paths: drag start, running drag, or no drag, where a click on the track pages. The button's
 * captured flag steers the choice, and dragging carries it into the next frame.
 */
#include "engine/ui/VScroller.h"

#include <algorithm>
#include <cmath>

#include "engine/app/PointerInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIObject.h"

namespace Tk3D::UI {

bool JVScroller::init(const JUIObject& page, const std::string& name)
{
    JPtr<JButton> track;
    // The first lookup may have filled thumb before the track proves missing; clearing it turns
    // update into a no-op.
    if (!page.findNamedControl(name + "_scroll", thumb) || !page.findNamedControl(name + "_scroll_line", track)) {
        thumb = nullptr;
        return false;
    }
    box = CBoundingBoxf();
    thumb->computeBounds(box);
    CBoundingBoxf trackBox;
    track->computeBounds(trackBox);
    const float thumbHeight = box.max.y - box.min.y, trackHeight = trackBox.max.y - trackBox.min.y;
    box.max.y = trackBox.max.y;
    travel = thumbHeight < trackHeight ? trackHeight - thumbHeight : 0;
    return true;
}

bool JVScroller::update(int32_t& first, int32_t visible, int32_t total)
{
    if (!thumb)
        return false;
    if (total <= visible) {
        thumb->setVisible(false);
        thumb->setEnabled(false);
        thumb->setTransform(CMatrix());
        dragging = false;
        return false;
    }
    thumb->setVisible(true);
    thumb->setEnabled(true);
    const PointerPixels mouse = pointerPixels();
    const int32_t range = total - visible;
    const float perLine = travel / float(range);
    float offset = float(first) * perLine;
    const int32_t before = first;
    if (!dragging && thumb->captured) {
        dragging = true;
        grabOffset = mouse.y - (box.min.y + offset);
    } else if (dragging && thumb->captured) {
        // A thumb that cannot move has no line under the mouse: it stays where it is.
        if (perLine > 0) {
            // With travel 80 and range 20 a line takes 4 pixels, so a mouse 42 pixels below the
            // top gives lround(10.5) = 11. The thumb follows by pixels and snaps to its line once
            // the drag ends.
            const auto index = int32_t(std::clamp(std::lround((mouse.y - box.min.y) / perLine), 0l, long(range)));
            first = index;
            offset = std::clamp(mouse.y - box.min.y - grabOffset, 0.0f, float(range) * perLine);
        }
    } else {
        pressFrames = pointerInput().current.left ? pressFrames + 1 : 0;
        if (pressFrames == 1 && box.min.x <= mouse.x && mouse.x < box.max.x && box.min.y <= mouse.y &&
            mouse.y < box.max.y) {
            // With visible 10 and total 30, paging down from 5 gives 15, and from 12 stops at 20.
            if (mouse.y >= box.min.y + offset)
                first = first < total - 2 * visible ? first + visible : total - visible;
            else
                first = first >= visible ? first - visible : 0;
            offset = float(first) * travel / float(range);
        }
    }
    thumb->setTransform(CMatrix::translation(0, offset, 0));
    dragging = thumb->captured;
    return first != before;
}

} // namespace Tk3D::UI
