// The world's menu set-up until the menus are bound to the game's user interface.
#pragma once
