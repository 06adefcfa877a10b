/*
 * Draws a picture, cut into textured tiles, as one node of the scene through a Direct3D effect
 * material. Validation finds the effect parameter that takes the tile textures and picks the blend
 * mode. Rendering validates first when something changed, then opens the light and effect scopes
 * and runs the tile loop once per pass. Replacing the image or the material through the setters
 * invalidates the node, so that the binding and the blend are worked out again.
 */
#include "engine/sheets/PictureSheet_win.h"

#include <stdexcept>

#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/light/LightScopes.h"
#include "engine/script/DispatchArgs_win.h"

namespace Tk3D {

namespace {

constexpr UINT kTileVertexStride = sizeof(CTileVertex);
// Material blend modes: the engine's alpha blend, and zero/source colour (multiply).
constexpr uint32_t kAlphaBlend = 0, kMultiplyBlend = 3;

// The fixed-function light scope of a node, left also when drawing throws.
struct CDeviceLightScope {
    explicit CDeviceLightScope(JNode* n) : node(n) { enableDeviceLights(node); }
    ~CDeviceLightScope() { disableDeviceLights(node); }
    CDeviceLightScope(const CDeviceLightScope&) = delete;
    CDeviceLightScope& operator=(const CDeviceLightScope&) = delete;
    JNode* node;
};

HRESULT image(JPictureSheet& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Get)
        resultObject(call, self.getImage().get());
    else
        self.setImage(castDispatchArg<JPictureSheetImage>(call.arg(0)).get());
    return S_OK;
}

const DispatchEntry kPictureSheetEntries[] = {{-1, L"Image", member<&image>}, {-1, nullptr, nullptr}};

} // namespace

JPictureSheet::JPictureSheet(JPictureSheetImage* image)
    : m_image(image), m_material(makeJ<JMaterial2>(loadEffectValue("ui.fx", "shaders").get()))
{
    // The colour every texel is multiplied by: opaque white until someone fades the sheet.
    m_material->setVector4("color", CVector4f(1, 1, 1, 1));
}

JPictureSheet::JPictureSheet(const JPictureSheet& source, CloneMap* map)
    : JNode(source, map), m_image(cloneComponent(source.m_image.get(), map)),
      m_material(cloneComponent(source.m_material.get(), map))
{
}

JPictureSheet::~JPictureSheet() = default;

const CDispatchTable* JPictureSheet::dispatchTable() const
{
    static const CDispatchTable table(kPictureSheetEntries);
    return &table;
}

void JPictureSheet::validate()
{
    // Looked up again on validation because the material may have been replaced since. A null
    // result is allowed: drawTiles then draws without touching the texture parameter.
    m_binding = m_material->getExternalSemantic("tex");
    const uint32_t blend = m_image && m_image->multipliesBackground() ? kMultiplyBlend : kAlphaBlend;
    // The material is invalidated only when the mode really changes, so repeated validations leave
    // it alone. A sheet without an image counts as alpha blended.
    if (m_material->settings.blendMode != blend) {
        m_material->invalidate();
        m_material->settings.blendMode = blend;
    }
    JNode::validate();
}

void JPictureSheet::onInvalidate()
{
    JNode::onInvalidate();
    m_binding = nullptr;
}

void JPictureSheet::setChanged(bool changed)
{
    JNode::setChanged(changed);
    // The material needs no null test, unlike the image: the constructor makes one and setMaterial
    // refuses null.
    m_material->setChanged(changed);
    if (m_image)
        m_image->setChanged(changed);
}

void JPictureSheet::setImage(JPictureSheetImage* image)
{
    invalidate();
    m_image = image;
}

void JPictureSheet::setMaterial(JMaterial2* material)
{
    // Tested before anything is touched, so a refused call leaves the sheet valid and with its old
    // material.
    if (!material)
        throw std::invalid_argument("A picture sheet needs a material");
    invalidate();
    m_material = material;
}

void JPictureSheet::getRect(CBoundingBoxf& box)
{
    validateIfChanged();
    if (!m_image)
        return;
    m_image->validateIfChanged(); // a text measures itself here
    box.extend({m_image->left(), m_image->top(), 0});
    box.extend({m_image->right(), m_image->bottom(), 0});
}

void JPictureSheet::render(bool, IRenderContext*)
{
    validateIfChanged();
    // Declared before the effect draw and so destroyed after it: the lights stay set up until the
    // last pass is over.
    const CDeviceLightScope lights(this);
    const CEffectDraw draw(*m_material, this, 0);
    while (m_material->nextPass())
        drawTiles(m_binding.get());
}

void JPictureSheet::drawTiles(JMaterial2::JExternalSemantic* binding)
{
    JPictureSheetImage* picture = m_image.get();
    if (!picture)
        return;
    // Must come before the vertex buffer and the tiles are read, since validating the image may
    // change both.
    picture->validateIfChanged();
    IDirect3DVertexBuffer9* vertices = picture->vertexBuffer();
    if (!vertices || picture->tiles().empty())
        return;
    const ComPtr<IDirect3DDevice9>& dev = device();
    // The tiles share one vertex buffer, so the format and the stream are set once, outside the
    // loop.
    dev->SetFVF(kPictureTileFVF);
    dev->SetStreamSource(0, vertices, 0, kTileVertexStride);
    renderStats().streamChanges += 1;
    beginScene();
    for (const CPictureTile& tile : picture->tiles()) {
        if (!tile.texture)
            continue;
        if (binding) {
            m_material->bindParameters();
            if (JEffectValue* effect = m_material->getEffect()) {
                if (ID3DXEffect* fx = effect->getInterface()) {
                    fx->SetTexture(binding->handle(), tile.texture.get());
                    // Inside a running pass D3DX holds parameter changes back until they are
                    // committed. Without this call the tile would be drawn with the texture of the
                    // one before.
                    fx->CommitChanges();
                    renderStats().textureChanges += 1;
                }
            }
        }
        // Two fan triangles use four consecutive vertices: with firstVertex 8 they are 8, 9, 10
        // and 8, 10, 11.
        dev->DrawPrimitive(D3DPT_TRIANGLEFAN, tile.firstVertex, 2);
        renderStats().drawCalls += 1;
        renderStats().primitives += 2;
        renderStats().vertices += 4;
    }
}

} // namespace Tk3D
