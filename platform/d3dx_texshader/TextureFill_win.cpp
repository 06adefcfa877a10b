// The fills of plane and cube textures through a texture shader's function and constants.
#include <cstring>
#include <new>

#include "engine/core/ComPtr.h"
#include "platform/d3dx_texshader/TexelFill.h"
#include "platform/d3dx_texshader/TextureShader_win.h"

namespace Tk3D::Tx {

namespace {

// The shader's code and registers, read once per fill.
struct Program {
    // The Evaluator refers to this object instead of copying it, so a Program has to stay alive as
    // long as the evaluator built from it.
    ShaderCode code;
    std::vector<float> registers;
};

HRESULT readProgram(ID3DXTextureShader* shader, Program& program)
{
    ComPtr<ID3DXBuffer> function, constants;
    HRESULT hr = shader->GetFunction(function.put());
    if (FAILED(hr))
        return hr;
    hr = shader->GetConstantBuffer(constants.put());
    if (FAILED(hr))
        return hr;
    // A successful call that delivered no buffer is still treated as a failure, because both are
    // dereferenced below.
    if (!function || !constants)
        return E_FAIL;
    // Turns the reader's exception into an HRESULT, which is how the fill functions report errors.
    try {
        program.code = readShaderCode(function->GetBufferPointer(), function->GetBufferSize());
    } catch (const TxError&) {
        return E_FAIL;
    }
    // Only whole floats are taken. An empty constant buffer is valid and leaves the vector empty,
    // in which case the copy is skipped.
    program.registers.resize(constants->GetBufferSize() / sizeof(float));
    if (!program.registers.empty())
        std::memcpy(program.registers.data(), constants->GetBufferPointer(), program.registers.size() * sizeof(float));
    return D3D_OK;
}

// Locks, fills and unlocks one level (`face` -1 for a plane texture).
template <class Lockable>
HRESULT fillSurface(Lockable lockRect, const D3DSURFACE_DESC& desc, int face, const Evaluator& evaluator)
{
    D3DLOCKED_RECT locked{};
    HRESULT hr = lockRect.lock(&locked);
    if (FAILED(hr))
        return hr;
    // The outcome is kept in a variable and the exceptions are caught here, so that the unlock
    // below runs after a failed fill too. A level left locked could not be used normally
    // afterwards.
    HRESULT result = D3D_OK;
    try {
        // The pitch is signed. A negative one cast to size_t would become huge and pass
        // fillLevel's row check, so it is refused before the cast.
        if (locked.Pitch <= 0)
            throw TxError("a locked level has no pitch");
        fillLevel(evaluator, uint32_t(desc.Format), face, desc.Width, desc.Height, static_cast<uint8_t*>(locked.pBits),
                  size_t(locked.Pitch));
    } catch (const TxError&) {
        result = E_FAIL;
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    }
    lockRect.unlock();
    return result;
}

// Gives plane and cube levels the same lock and unlock shape, so fillSurface needs no knowledge of
// the texture type. The null rectangle locks the whole level.
struct PlaneLevel {
    IDirect3DTexture9* texture;
    UINT level;
    HRESULT lock(D3DLOCKED_RECT* r) { return texture->LockRect(level, r, nullptr, 0); }
    void unlock() { texture->UnlockRect(level); }
};

struct CubeLevel {
    IDirect3DCubeTexture9* texture;
    D3DCUBEMAP_FACES face;
    UINT level;
    HRESULT lock(D3DLOCKED_RECT* r) { return texture->LockRect(face, level, r, nullptr, 0); }
    void unlock() { texture->UnlockRect(face, level); }
};

} // namespace

namespace {

// Runs the shader over every level of a texture: `fillLevel` fills one level (all its faces).
template <class Texture, class FillLevel>
HRESULT fillLevels(Texture* texture, ID3DXTextureShader* shader, FillLevel fillLevel)
{
    if (!texture || !shader)
        return D3DERR_INVALIDCALL;
    // Declared before the evaluator, which refers to its code, and read once so that the levels
    // share one decoded program.
    Program program;
    HRESULT hr = readProgram(shader, program);
    if (FAILED(hr))
        return hr;
    Evaluator evaluator(program.code, program.registers);
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        hr = texture->GetLevelDesc(level, &desc);
        if (FAILED(hr))
            return hr;
        // Tested before the level is locked, so an unsupported format is reported as an invalid
        // call and not as the E_FAIL that fillSurface would return.
        if (texelBytes(uint32_t(desc.Format)) == 0)
            return D3DERR_INVALIDCALL;
        // This is the callable parameter, which hides the namespace function of the same name. If
        // a level fails, the ones before it remain filled.
        hr = fillLevel(level, desc, evaluator);
        if (FAILED(hr))
            return hr;
    }
    return D3D_OK;
}

} // namespace

HRESULT fillTexture(IDirect3DTexture9* texture, ID3DXTextureShader* shader)
{
    return fillLevels(texture, shader, [texture](UINT level, const D3DSURFACE_DESC& desc, Evaluator& evaluator) {
        // Face -1 makes fillLevel use plane coordinates.
        return fillSurface(PlaneLevel{texture, level}, desc, -1, evaluator);
    });
}

HRESULT fillCubeTexture(IDirect3DCubeTexture9* texture, ID3DXTextureShader* shader)
{
    return fillLevels(texture, shader, [texture](UINT level, const D3DSURFACE_DESC& desc, Evaluator& evaluator) {
        // The loop index serves both as the D3DCUBEMAP_FACES value to lock and as cubeTexel's face
        // number, which works because both run +X, -X, +Y, -Y, +Z, -Z from 0. The first failing
        // face ends the fill.
        for (int face = 0; face < 6; ++face) {
            const HRESULT hr = fillSurface(CubeLevel{texture, D3DCUBEMAP_FACES(face), level}, desc, face, evaluator);
            if (FAILED(hr))
                return hr;
        }
        return HRESULT(D3D_OK);
    });
}

} // namespace Tk3D::Tx
