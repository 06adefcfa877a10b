// The portable vertex size of flexible vertex formats against the platform's D3DXGetFVFVertexSize.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include "engine/core/VertexFormat.h"

using namespace Tk3D;

TEST(VertexFormat, VertexSizesMatchThePlatform)
{
    // Position types come first, then optional fields and texture sets of one to four floats. The
    // last entry mixes them: 36 bytes up to the specular colour, then 4 + 12 + 16 for the sets
    // with size bits and 5 * 8 for the rest, 108 in all.
    const DWORD formats[] = {
        D3DFVF_XYZ,
        D3DFVF_XYZRHW,
        D3DFVF_XYZW,
        D3DFVF_XYZB1,
        D3DFVF_XYZB2,
        D3DFVF_XYZB3,
        D3DFVF_XYZB4,
        D3DFVF_XYZB5,
        D3DFVF_XYZ | D3DFVF_NORMAL,
        D3DFVF_XYZ | D3DFVF_PSIZE,
        D3DFVF_XYZ | D3DFVF_DIFFUSE,
        D3DFVF_XYZ | D3DFVF_SPECULAR,
        D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR,
        D3DFVF_XYZ | D3DFVF_TEX1,
        D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0),
        D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0),
        D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0),
        D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1),
        D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2,
        D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
        D3DFVF_XYZB3 | D3DFVF_NORMAL | D3DFVF_TEX1,
        D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1,
        D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX8 |
            D3DFVF_TEXCOORDSIZE1(1) | D3DFVF_TEXCOORDSIZE3(2) | D3DFVF_TEXCOORDSIZE4(7),
    };
    // D3DX supplies the expected size, so a new format needs just its line in the table.
    for (const DWORD fvf : formats)
        EXPECT_EQ(fvfVertexSize(fvf), D3DXGetFVFVertexSize(fvf)) << std::hex << "fvf 0x" << fvf;
}

TEST(VertexFormat, FormatsWithoutAPositionHaveNoSize)
{
    EXPECT_EQ(fvfVertexSize(0), 0u);
    // Normal and texture set would take 12 + 8 bytes, but without position bits the whole size is
    // 0.
    EXPECT_EQ(fvfVertexSize(D3DFVF_NORMAL | D3DFVF_TEX1), 0u);
}
