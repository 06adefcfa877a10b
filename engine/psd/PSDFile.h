// The reading of a layered PSD file (version 1, 8 bits per channel, RGB) into plain data: the
// document's size, its vector paths and its layers with their channel-data windows and texts.
// Pixels are not decoded here (LayerChannels.h does that when a picture is filled); the scene is
// built from this data on the device side (PSDScene_win.h).
//
//   const CPSDDocument doc = readPSDDocument(bytes, "menu.psd", textSource);
//
// Contracts:
// - Every unsupported or malformed piece is a CPSDFormatError whose message names the file (and
//   the layer where there is one); so is a layer rectangle whose width or height does not fit 32
//   bits. Every length and count is checked against what is really there before it is used: the
//   colour-mode data, the image resources and each resource block, the layer information, the
//   channel data of all layers, layer names, the extra data of a layer and its additional blocks,
//   and the engine data of a text block.
// - Layer names lose one suffix ("$"; "*" drops the transparency; "." keeps it), then a leading
//   "#" or ".". Path names lose a leading "_", which also makes the path unpickable.
// - The additional blocks of a layer are read up to its "lyid" block or the end of its extra data.
// - A path resource holds whole 26-byte records; bytes after the last whole record are passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/psd/LayerChannels.h"
#include "engine/psd/PathShape.h"
#include "engine/psd/TextLayer.h"

namespace Tk3D {

struct CPSDPathData {
    std::string name;
    CPathShape shape;
    bool pickable = false; // a hit area: a closed subpath, and no leading "_" in the resource name
};

struct CPSDLayerData {
    CPSDLayerDescription layer; // name after the suffix rules, final format, channel table
    bool hidden = false;
    uint64_t channelDataOffset = 0; // from the start of the file; layer.channelDataSize() bytes
    std::optional<CTextLayer> text; // from a "tySh" or "TySh" block
};

struct CPSDDocument {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<CPSDPathData> paths;   // in resource order
    std::vector<CPSDLayerData> layers; // in record order (the bottom-most first)
};

// `textSource` gives the character set of the texts; its file and layer names are filled in.
CPSDDocument readPSDDocument(std::span<const uint8_t> file, const std::string& fileName,
                             const CTextLayerSource& textSource = {});

} // namespace Tk3D
