// The terrain's surface and road texts read into plain values, and the geometry that needs no
// device: surface entries and their object tables, the tiling of objects over cells, the outline
// of a base mesh, road quads and the smoothing of road polylines.
//
// Contracts:
// - Errors are std::runtime_error with the message; nothing is kept from an entry that fails.
// - A surface code outside 0..255 fails with "Invalid ID %d for surface %s"; a 33rd surface type
//   fails before it is added (checkSurfaceTypeCount).
// - An object group's name is its column count N (a positive integer) and its child count must be
//   N·M·6 for a row count M of at least 1.
// - The outline walk visits each boundary edge at most once: a loop that does not come back to the
//   start within that many steps fails as non-closed.
// - A road section read before any "setTexture" fails: it would have no material.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/NameCompare.h"
#include "engine/terrain/TerrainDecals.h"

namespace Tk3D {
class CStructuredDataText;
}

namespace Tk3D::Terrain {

struct CSurfaceEntry {
    int code = 0;
    float textureScale = 1;
    std::string effect; // a file name without ".fx", or the number of "trtype%d.fx"
    float nearDistance = 0, farDistance = 0;
    std::string name; // a texture, or a ".scn" scene holding texture and objects "%d"
    float colour[3] = {1, 1, 1};
};

// Reads one entry; `r` at its code. Near and far are multiplied by `rangeMultiplier`.
CSurfaceEntry readSurfaceEntry(CStructuredDataText& r, float rangeMultiplier);
// The effect of a surface: "<word>.fx" when `exists` finds that file (number -1), else
// "trtype<word>.fx" for a numeric word; any other word fails with a message.
struct CSurfaceEffect {
    std::string file;
    int number = -1;
};
CSurfaceEffect resolveSurfaceEffect(const std::string& word, const std::string& surface,
                                    const std::function<bool(const std::string&)>& exists);

// Detail texture entries: code, scale, texture name.
struct CDetailEntry {
    int code = 0;
    float scale = 1;
    std::string texture;
};
std::vector<CDetailEntry> readDetailEntries(CStructuredDataText& r);

// Smoke groups: a group name, then a section of sources, each a name, a colour (three floats,
// optionally in a section) and a size.
struct CSmokeSource {
    std::string name;
    float colour[3] = {0, 0, 0};
    float size = 1;
};
using CSmokeGroupTexts = std::map<std::string, std::vector<CSmokeSource>, CNameLess>;
CSmokeGroupTexts readSmokeGroups(CStructuredDataText& r);

// Whether the name names a scene (extension ".scn", any case).
bool namesScene(const std::string& name);
// Throws when a terrain of `count` types gets one more.
void checkSurfaceTypeCount(std::size_t count);

struct CObjectTableShape {
    int columns = 0; // N
    int rows = 0;    // M
};
// N and M of an object group named `groupName` with `childCount` children, for surface `surface`.
CObjectTableShape objectTableShape(const std::string& groupName, std::size_t childCount, const std::string& surface);
// The table entry for corner c (0..2) of triangle t (0, 1) of the cell (column, row).
std::size_t objectTableEntry(const CObjectTableShape& shape, int t, int c, int column, int row);

// The corner samples of cell (c, r) in the order the object scatter takes them.
void cellCornerSamples(int column, int row, int (&columns)[4], int (&rows)[4]);

// The vertices of the outline of a triangle mesh of `vertexCount` vertices (16-bit indices, three
// per triangle) in walking order, starting at the lowest vertex with a boundary edge; empty when
// the mesh has no boundary. `baseName` and `sceneName` fill the messages.
std::vector<uint16_t> baseOutline(const std::vector<uint16_t>& indices, std::size_t vertexCount,
                                  const std::string& baseName, const std::string& sceneName);

// Smooths a road polyline (`anchored[k]`: point k must stay); at least one point. A corner takes
// at most kMaxCornerSamples points.
constexpr int kMaxCornerSamples = 4096;
std::vector<CVector3f> smoothPolyline(const std::vector<CVector3f>& points, const std::vector<bool>& anchored);

// The quads of a road of `width` (and end width `width2`) along the polyline, one per segment,
// as decal polygons in corner order.
std::vector<std::vector<CDecalPoint>> roadQuads(const std::vector<CVector3f>& points, float width, float width2);

// Named points of the bases: group → point name → position in terrain space.
using CAnchorMap = std::map<std::string, std::map<std::string, CVector3f, CNameLess>, CNameLess>;

struct CRoad {
    std::string texture; // the last "setTexture"
    float width = 0, width2 = 0;
    std::vector<CVector3f> points;
    std::vector<bool> anchored;
};

// Reads the road entries. `toTerrain` converts a point given in block coordinates (block column,
// block row, local x, local z) when `worldCoordinates` is false.
std::vector<CRoad> readRoads(CStructuredDataText& r, const CAnchorMap& anchors, bool worldCoordinates,
                             const std::function<CVector3f(int, int, float, float)>& toTerrain);

} // namespace Tk3D::Terrain
