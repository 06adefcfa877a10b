// The texture maps a technique asks for: the "_pipe_maps" annotation text, a flat list of map
// names each followed by its sampler stage ("mainMap 0 detailMap 1"). Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tk3D {

struct CPipeMap {
    std::string name;
    uint32_t stage = 0;

    bool operator==(const CPipeMap& o) const { return name == o.name && stage == o.stage; }
};

// Highest sampler stage a texture map may name.
constexpr int32_t kMaxPipeMapStage = 7;

// Reads the annotation text with the structured-text reader, in list order. Syntax errors raise
// CStructuredDataText::exception as the reader formats them ("Opening section while data is
// expected", "Integer expected", "Attempt to read element past the end of text", ...); a stage
// outside 0 to 7 raises "Texture stage out of range".
std::vector<CPipeMap> readPipeMaps(const std::string& text);

} // namespace Tk3D
