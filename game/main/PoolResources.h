// The ids of the program's own resources, shared by the resource script (Pool.rc) and the code.
// Plain macros: the resource compiler reads this file too.
#pragma once

#define TK_POOL_CURSOR 129 // the mouse cursor
#define TK_POOL_ICON 107   // the window icon
