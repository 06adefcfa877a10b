// A texture value filled by a compiled texture shader: created on every device, filled at each
// evaluation, and refilled every frame when the shader reads the constant "time" (milliseconds of
// the engine clock).
#pragma once

#include <d3dx9.h>

#include "engine/core/ComPtr.h"
#include "engine/texture/TextureValue_win.h"

namespace Tk3D {

class JProceduralImage : public JAbstractValue<IDirect3DBaseTexture9> {
public:
    // A negative height makes a cube texture whose edge is `width`. The shader gains a reference.
    JProceduralImage(D3DFORMAT format, uint32_t width, int32_t height, uint32_t mipLevels, ID3DXTextureShader* shader);
    ~JProceduralImage() override;

    // Registers for device events, then looks up the shader's "time" constant and, when there is
    // one, becomes a dependant of the engine clock.
    void validate() override;
    void onInvalidate() override;
    // Runs the shader over every texel (after setting "time"), then rebuilds the mip chain.
    void evaluate() override;
    void onCreateDevice() override;

    D3DFORMAT format() const { return m_format; }
    uint32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    uint32_t mipLevels() const { return m_mipLevels; }
    ID3DXTextureShader* shader() const { return m_shader.get(); }
    D3DXHANDLE timeConstant() const { return m_timeConstant; }
    bool isCube() const { return m_height < 0; }

private:
    void leaveClock();

    D3DFORMAT m_format;
    uint32_t m_width;
    int32_t m_height;
    uint32_t m_mipLevels;
    ComPtr<ID3DXTextureShader> m_shader;
    D3DXHANDLE m_timeConstant = nullptr;
    bool m_onClock = false;
};

} // namespace Tk3D
