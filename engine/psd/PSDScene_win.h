// The scene of a layered PSD file: picture sheets for its raster layers, text sheets for its text
// layers and invisible path nodes as hit areas, registered by name in the scene.
//
//   installPSDSceneLoader();                       // once at start-up
//   JPtr<JScene> menu = openScene("menu.psd");     // files starting with "8BPS" come here
//   JNode* start = menu->getNamedNode("Layers\\start");
//
// The scene maps document pixels (y downwards) to -1..1 (y upwards). Its children are the paths
// in resource order, then the layers in record order (the bottom-most first); layers of the same
// name become the children of one group of that name. Every object is registered under its plain
// name and under "Layers\" or "Pathes\" + name; a later plain name replaces an earlier one.
//
// A format error is handed to psdFatalError (PSDLayerImage_win.h): the game shows it and ends.
// When a replaced handler returns, the reading is abandoned with CPSDFormatError, so the scene
// cache keeps no entry for the file.
#pragma once

#include "engine/resource/MappedMemory_win.h"
#include "engine/scene/Scene.h"

namespace Tk3D {

// Reads the file into a new scene; the file's own view is unmapped at the end (each layer keeps
// a window onto its channel data).
JPtr<JScene> loadPSDFile(JMappedMemory* file);

// Makes the scene cache read files starting with "8BPS" with loadPSDFile.
void installPSDSceneLoader();

} // namespace Tk3D
