// JVScroller: the vertical scroller of a list (scroll tables, text boxes). A thumb button
// "<owner>_scroll" on a track "<owner>_scroll_line": dragging the thumb scrolls to the line under
// the mouse; a click on the track above or below the thumb pages up or down.
//
//   if (scroller->init(page, "saves")) ...            // false: the page has no scroller
//   changed = scroller->update(first, visible, total); // once per frame
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/JClass.h"
#include "engine/scene/Bounds.h"

namespace Tk3D::UI {

class JButton;
class JUIObject;

class JVScroller : public JClass {
public:
    // Takes the thumb and the track of the owner `name` from `page`; false when either is missing.
    bool init(const JUIObject& page, const std::string& name);
    // Drags or pages `first` within 0..total - visible; hides and disables the thumb when every
    // line fits. Returns whether `first` changed. Pixel positions come from pointerPixels().
    bool update(int32_t& first, int32_t visible, int32_t total);

    bool dragging = false;
    CBoundingBoxf box;       // the thumb's bounds, down to the track's bottom: the clickable track
    int32_t pressFrames = 0; // frames the left button has been held
    float travel = 0;        // track height less thumb height, in pixels (0: the thumb cannot move)
    float grabOffset = 0;    // mouse below the thumb's top when the drag began
    JPtr<JButton> thumb;
};

} // namespace Tk3D::UI
