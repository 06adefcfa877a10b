// Direct3D's plain data structures, usable by portable code. On Windows they are the platform's own;
// elsewhere (the host build of the portable libraries) they are declared here with the same layout.
#pragma once

#include "engine/core/ValueDefault.h"

#ifdef _WIN32
#include <windows.h>
#include <d3d9types.h>
#include <d3dx9math.h>
#else
#include <cstdint>

typedef uint32_t D3DFORMAT;
typedef uint32_t D3DRESOURCETYPE;
typedef uint32_t D3DPOOL;
typedef uint32_t D3DCOLOR;

// Declared as the platform declares them (typedef struct _NAME), so that headers can name them
// without including this one (engine/scene/Value.h).
typedef struct _D3DCOLORVALUE {
    float r, g, b, a;
} D3DCOLORVALUE;

struct D3DVECTOR {
    float x, y, z;
};

typedef struct _D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
} D3DMATERIAL9;

struct D3DVIEWPORT9 {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

typedef struct _D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
    uint32_t FVF;
} D3DVERTEXBUFFER_DESC;

struct D3DXVECTOR2 {
    float x, y;
    D3DXVECTOR2() = default;
    D3DXVECTOR2(float x_, float y_) : x(x_), y(y_) {}
};
#endif

static_assert(sizeof(D3DCOLORVALUE) == 16 && sizeof(D3DMATERIAL9) == 68 && sizeof(D3DVERTEXBUFFER_DESC) == 24 &&
              sizeof(D3DXVECTOR2) == 8 && sizeof(D3DVIEWPORT9) == 24);

namespace Tk3D {

// D3DX's default constructor leaves a D3DXVECTOR2 unset: a value of one starts at (0, 0).
template <>
struct CValueDefault<D3DXVECTOR2> {
    static D3DXVECTOR2 make() { return D3DXVECTOR2(0.0f, 0.0f); }
};

} // namespace Tk3D
