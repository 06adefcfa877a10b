// Texture shaders on a real device: functions compiled with the "tx_1_0" profile, their
// constants, and plane and cube textures filled and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/device/tests/DeviceFixture_win.h"
#include "platform/d3dx_texshader/TexelFill.h"
#include "platform/d3dx_texshader/TextureShader_win.h"

using namespace Tk3D;

namespace {

// The sources name their function f because compile() passes that entry point. Here u goes to red
// and v to green, so swapped axes or channels change the texels.
const char* const kPlane = "float4 f(float2 uv : POSITION, float2 size : PSIZE) : COLOR { return float4(uv, 0, 1); }";
// Direction components lie in -1..1, and the scale and offset bring them into 0..1 for an unsigned
// format: -0.5 becomes 0.25.
const char* const kCube =
    "float4 f(float3 p : POSITION, float3 s : PSIZE) : COLOR { return float4(p * 0.5 + 0.5, 1); }";
// time shifts red alone while k scales all four channels, so the effect of each constant can be
// told apart in one texel.
const char* const kUniforms =
    "float time; float4 k;\n"
    "float4 f(float2 uv : POSITION) : COLOR { return float4(uv.x + time, uv.y, 0.25, 1) * k; }";

// Returns the compiled code, or an empty vector on failure; the compiler's messages are not
// requested. The bytes are copied out because the buffer is released before returning.
std::vector<uint8_t> compile(const char* source)
{
    ID3DXBuffer* code = nullptr;
    HRESULT hr = D3DXCompileShader(source, UINT(std::strlen(source)), nullptr, nullptr, "f", "tx_1_0", 0, &code,
                                   nullptr, nullptr);
    if (FAILED(hr) || !code)
        return {};
    const uint8_t* p = static_cast<const uint8_t*>(code->GetBufferPointer());
    std::vector<uint8_t> bytes(p, p + code->GetBufferSize());
    code->Release();
    return bytes;
}

// Both a compile failure and a creation failure end in an empty pointer, so a test has to assert
// on the result before using it.
ComPtr<ID3DXTextureShader> makeShader(const char* source)
{
    std::vector<uint8_t> code = compile(source);
    ComPtr<ID3DXTextureShader> shader;
    if (!code.empty())
        Tx::createTextureShader(code.data(), UINT(code.size()), shader.put());
    return shader;
}

// The bytes of texel (x, y) of a locked level.
std::vector<uint8_t> texelAt(const D3DLOCKED_RECT& r, UINT x, UINT y, size_t bytes)
{
    // Rows are stepped by the pitch the lock reported, not by width times texel size, because a
    // driver may pad them.
    const uint8_t* p = static_cast<const uint8_t*>(r.pBits) + size_t(y) * size_t(r.Pitch) + x * bytes;
    return std::vector<uint8_t>(p, p + bytes);
}

// Builds expected bytes with the library's own encoder, so comparisons against it test coordinates
// and shader values; the encoder needs its own checks against literal bytes. The format must be
// one with a nonzero texelBytes.
std::vector<uint8_t> encoded(uint32_t format, const Tx::Float4& color)
{
    std::vector<uint8_t> bytes(Tx::texelBytes(format));
    Tx::encodeTexel(format, color, bytes.data());
    return bytes;
}

// Supplies the device as dev and the plane comparison. The comparison is a void member because
// ASSERT_EQ returns from the enclosing function without a value.
class TextureShaders : public Tk3D::Testing::DeviceTest {
protected:
    TextureShaders() : DeviceTest(64, 64, Tk3D::Testing::DeviceUse::TestOnly) {}

    // Every texel of every level of a plane texture against float4(u, v, 0, 1).
    void expectPlaneUV(IDirect3DTexture9* texture, uint32_t format)
    {
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc{};
            texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT r{};
            // A failed lock leaves the function at once with nothing to unlock. The texel checks
            // below use EXPECT_EQ, so a mismatch still reaches UnlockRect.
            ASSERT_EQ(texture->LockRect(level, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x) {
                    // Coordinates depend on the size of this level, not the top one: in the 4 x 2
                    // level of an 8 x 4 texture, texel (3, 1) expects (0.875, 0.75).
                    Tx::Float4 uv = {(x + 0.5f) / desc.Width, (y + 0.5f) / desc.Height, 0, 1};
                    EXPECT_EQ(texelAt(r, x, y, Tx::texelBytes(format)), encoded(format, uv))
                        << "level " << level << " texel " << x << "," << y;
                }
            texture->UnlockRect(level);
        }
    }
};

} // namespace

TEST_F(TextureShaders, FillEveryLevelOfAPlaneTextureWithTheFunctionsValues)
{
    ComPtr<ID3DXTextureShader> shader = makeShader(kPlane);
    ASSERT_TRUE(shader);
    // Covers 8-bit, half and full float storage, with and without alpha. The D3DFORMAT value is
    // passed on unchanged as the encoder's format number.
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A16B16G16R16F, D3DFMT_R32F}) {
        ComPtr<IDirect3DTexture9> texture;
        // Three levels of 8 x 4, 4 x 2 and 2 x 1 texels. The managed pool lets the test lock them
        // for reading, which an ordinary default-pool texture does not allow.
        ASSERT_EQ(D3DXCreateTexture(dev.get(), 8, 4, 3, 0, format, D3DPOOL_MANAGED, texture.put()), D3D_OK);
        ASSERT_EQ(Tx::fillTexture(texture.get(), shader.get()), D3D_OK) << "format " << format;
        expectPlaneUV(texture.get(), uint32_t(format));
    }
}

TEST_F(TextureShaders, FillEveryFaceOfACubeTextureAlongItsDirections)
{
    ComPtr<ID3DXTextureShader> shader = makeShader(kCube);
    ASSERT_TRUE(shader);
    ComPtr<IDirect3DCubeTexture9> cube;
    ASSERT_EQ(D3DXCreateCubeTexture(dev.get(), 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, cube.put()), D3D_OK);
    ASSERT_EQ(Tx::fillCubeTexture(cube.get(), shader.get()), D3D_OK);
    // The face index serves both as D3DCUBEMAP_FACES and as the face of cubeTexel, so the two
    // orders have to agree.
    for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT r{};
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x) {
                Tx::Float4 p, s;
                Tx::cubeTexel(uint32_t(face), x, y, 4, p, s);
                // Repeats the arithmetic of kCube on the direction from cubeTexel. On the +X face,
                // red is 1 * 0.5 + 0.5 = 1; on -X it is 0.
                Tx::Float4 c = {p[0] * 0.5f + 0.5f, p[1] * 0.5f + 0.5f, p[2] * 0.5f + 0.5f, 1};
                EXPECT_EQ(texelAt(r, x, y, 4), encoded(Tx::FormatA8R8G8B8, c)) << "face " << face;
            }
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
}

TEST_F(TextureShaders, ConstantsAreFoundByNameAndReachTheTexels)
{
    ComPtr<ID3DXTextureShader> shader = makeShader(kUniforms);
    ASSERT_TRUE(shader);
    D3DXCONSTANTTABLE_DESC table{};
    ASSERT_EQ(shader->GetDesc(&table), D3D_OK);
    // The two globals count as constants; uv is a function input and does not.
    EXPECT_EQ(table.Constants, 2u);
    D3DXHANDLE time = shader->GetConstantByName(nullptr, "time");
    D3DXHANDLE k = shader->GetConstantByName(nullptr, "k");
    ASSERT_NE(time, nullptr);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(shader->GetConstantByName(nullptr, "missing"), nullptr);
    D3DXCONSTANT_DESC desc{};
    // Goes in as the room in the descriptor array, here a single element.
    UINT count = 1;
    ASSERT_EQ(shader->GetConstantDesc(time, &desc, &count), D3D_OK);
    EXPECT_STREQ(desc.Name, "time");
    EXPECT_EQ(desc.RegisterSet, D3DXRS_FLOAT4);

    EXPECT_EQ(shader->SetInt(time, 1), D3D_OK); // an integer reaches a float constant as 1.0
    // Each factor marks its channel: red is quartered, blue doubled, green and alpha stay.
    const D3DXVECTOR4 scale(0.25f, 1, 2, 1);
    EXPECT_EQ(shader->SetVector("k", &scale), D3D_OK); // a name works as a handle
    EXPECT_EQ(shader->SetFloat(nullptr, 1), D3DERR_INVALIDCALL);

    ComPtr<IDirect3DTexture9> texture;
    // Full floats keep the results unquantised, and four channels let the whole of k be checked.
    ASSERT_EQ(D3DXCreateTexture(dev.get(), 2, 2, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, texture.put()), D3D_OK);
    ASSERT_EQ(Tx::fillTexture(texture.get(), shader.get()), D3D_OK);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(texture->LockRect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    float texel[4];
    // Texel (1, 0) of a 2 x 2 level has its centre at u = 1.5 / 2 = 0.75 and v = 0.25. Red is
    // therefore (0.75 + 1) * 0.25 = 0.4375, and blue 0.25 * 2 = 0.5.
    std::memcpy(texel, texelAt(r, 1, 0, 16).data(), 16);
    texture->UnlockRect(0);
    EXPECT_FLOAT_EQ(texel[0], (0.75f + 1) * 0.25f);
    EXPECT_FLOAT_EQ(texel[1], 0.25f * 1);
    EXPECT_FLOAT_EQ(texel[2], 0.25f * 2);
    EXPECT_FLOAT_EQ(texel[3], 1);
}

TEST_F(TextureShaders, RefuseBadCodeNullArgumentsAndFormatsTheyCannotWrite)
{
    // Starts as a bogus non-null pointer, so the null check after the failed creation proves that
    // the output was cleared. It must not be dereferenced or released.
    ID3DXTextureShader* shader = reinterpret_cast<ID3DXTextureShader*>(1);
    const uint32_t garbage[] = {0x12345678u, 0xFFFFu};
    EXPECT_EQ(Tx::createTextureShader(garbage, sizeof garbage, &shader), E_FAIL);
    EXPECT_EQ(shader, nullptr);
    // A plausible nonzero size leaves the null code pointer as the reason for the error.
    EXPECT_EQ(Tx::createTextureShader(nullptr, 8, &shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(Tx::createTextureShader(garbage, sizeof garbage, nullptr), D3DERR_INVALIDCALL);

    ComPtr<ID3DXTextureShader> plane = makeShader(kPlane);
    ASSERT_TRUE(plane);
    ComPtr<IDirect3DTexture9> dxt;
    // The texture itself must be created successfully, so that the error below comes from
    // fillTexture rejecting its format.
    ASSERT_EQ(D3DXCreateTexture(dev.get(), 8, 8, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, dxt.put()), D3D_OK);
    EXPECT_EQ(Tx::fillTexture(dxt.get(), plane.get()), D3DERR_INVALIDCALL);
    EXPECT_EQ(Tx::fillTexture(nullptr, plane.get()), D3DERR_INVALIDCALL);
    EXPECT_EQ(Tx::fillCubeTexture(nullptr, plane.get()), D3DERR_INVALIDCALL);
}
