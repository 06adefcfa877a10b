// The device half of the UI description reader: description, localisation and image files
// through the resource search, texts localised on text sheets, and the controls that draw text.
#pragma once

namespace Tk3D::UI {

// Installs the file access of CUIDescriptionFiles and the readers of the controls of this half
// ("prevNextLine", "scrollTable", "textScrollBox", "inputLine"). JUIRoot::load calls it; it may be called any number of
// times.
void installUIDescriptionDevice();

} // namespace Tk3D::UI
