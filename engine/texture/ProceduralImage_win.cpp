/*
 * Creates a managed plane or cube texture and fills it from a texture shader at evaluation.
 * validate() decides whether the image follows the engine clock, and onInvalidate() and the
 * destructor undo that. m_onClock records the membership, so the image joins once and leaves once.
 */
#include "engine/texture/ProceduralImage_win.h"

#include "engine/core/Clock.h"
#include "engine/device/Device_win.h"
#include "platform/d3dx_texshader/TextureShader_win.h"

namespace Tk3D {

JProceduralImage::JProceduralImage(D3DFORMAT format, uint32_t width, int32_t height, uint32_t mipLevels,
                                   ID3DXTextureShader* shader)
    : m_format(format), m_width(width), m_height(height), m_mipLevels(mipLevels), m_shader(shader)
{
}

JProceduralImage::~JProceduralImage()
{
    leaveClock();
}

void JProceduralImage::leaveClock()
{
    // During exit the clock is not touched and only the flag is cleared.
    if (m_onClock && !isExiting())
        CDependentObject::removeDependant(frameClock(), this);
    m_onClock = false;
}

void JProceduralImage::validate()
{
    JAbstractValue<IDirect3DBaseTexture9>::validate();
    m_timeConstant = m_shader ? m_shader->GetConstantByName(nullptr, "time") : nullptr;
    if (m_timeConstant && !m_onClock) {
        CDependentObject::addDependant(frameClock(), this);
        m_onClock = true;
    }
}

void JProceduralImage::onInvalidate()
{
    if (m_timeConstant)
        leaveClock();
    JAbstractValue<IDirect3DBaseTexture9>::onInvalidate();
}

void JProceduralImage::onCreateDevice()
{
    // If creation fails, the value becomes null and evaluate() returns before filling.
    IDirect3DBaseTexture9* created = nullptr;
    if (m_height < 0) {
        IDirect3DCubeTexture9* cube = nullptr;
        D3DXCreateCubeTexture(getDevice(), m_width, m_mipLevels, 0, m_format, D3DPOOL_MANAGED, &cube);
        created = cube;
    } else {
        IDirect3DTexture9* plane = nullptr;
        D3DXCreateTexture(getDevice(), m_width, UINT(m_height), m_mipLevels, 0, m_format, D3DPOOL_MANAGED, &plane);
        created = plane;
    }
    setValue(created); // the value takes its own reference
    if (created)
        created->Release();
}

void JProceduralImage::evaluate()
{
    // Validation comes first because it looks up m_timeConstant, which is non-null only when there
    // is a shader.
    validateIfChanged();
    setValid(true);
    if (m_timeConstant)
        m_shader->SetInt(m_timeConstant, INT(frameClock().time));
    IDirect3DBaseTexture9* texture = m_value.get();
    if (!texture || !m_shader)
        return;
    // The texture is the one onCreateDevice made, so its kind follows from the height.
    if (m_height < 0)
        Tx::fillCubeTexture(static_cast<IDirect3DCubeTexture9*>(texture), m_shader.get());
    else
        Tx::fillTexture(static_cast<IDirect3DTexture9*>(texture), m_shader.get());
    // A single level has no chain to rebuild. A count of 0, which asks D3DX for the full chain,
    // passes this test as 2 or more does.
    if (m_mipLevels != 1)
        D3DXFilterTexture(texture, nullptr, D3DX_DEFAULT, D3DX_DEFAULT);
}

} // namespace Tk3D
