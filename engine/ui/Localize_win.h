// The device side of the user interface: texts localised through a table, and the quit message.
#pragma once

#include "engine/text/TextTable.h"

namespace Tk3D {
class JNode;
}

namespace Tk3D::UI {

// Every text sheet under `node` whose text (without its style switches: byte 14 and the byte after
// it) is a key of `table` shows that key's text (unless it shows it already).
void localizeTexts(JNode* node, const JTextTable::Entries& table);

// Makes modalReturn with no modal page open post the window's quit message.
void installQuitMessage();

} // namespace Tk3D::UI
