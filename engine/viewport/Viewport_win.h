// JViewport: a group that renders its subtree with its own camera into a rectangle of the current
// render target, optionally clearing colour and depth first, collecting and drawing the suns'
// lens flares, and passing the image through the bloom post-process of "ppf_Bloom.fx".
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <memory>

#include "engine/core/D3DTypes.h"
#include "engine/device/DeviceNotify.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Group.h"
#include "engine/scene/Value.h"

namespace Tk3D {

class JMappedShader;

class JViewport : public JGroup, private ID3DDeviceNotify {
public:
    class CBloom;

    // Flare modes: collect and draw flares for the subtree, or none in it; any other value keeps
    // the enclosing collector.
    static constexpr uint32_t kFlaresOff = 0;
    static constexpr uint32_t kFlaresCollect = 1;

    JViewport();
    JViewport(const JViewport& source, CloneMap* map);
    ~JViewport() override;

    void validate() override;
    void onInvalidate() override;
    void render(bool soundFlag, IRenderContext* context) override;
    TK3D_SCENE_CLONE(JViewport)

    // False while device objects are not restored; otherwise whether the bloom effect is usable.
    bool isPostProcessEnabled();

    // Clear colour (r, g, b, a) and depth; without a value that part is not cleared.
    bool hasClearColour() const { return m_clearColour.hasObject(); }
    const D3DCOLORVALUE& getClearColour() const { return m_clearColour.get(); }
    void setClearColour(const D3DCOLORVALUE& colour) { m_clearColour.set(*this, colour); }
    void setClearColourValue(JAbstractValue<D3DCOLORVALUE>* value) { m_clearColour.bind(*this, value); }
    bool hasClearDepth() const { return m_clearDepth.hasObject(); }
    float getClearDepth() const { return m_clearDepth.get(); }
    void setClearDepth(float depth) { m_clearDepth.set(*this, depth); }
    void setClearDepthValue(JAbstractValue<float>* value) { m_clearDepth.bind(*this, value); }

    // The rectangle: corner and extent, before the node's and the camera's transforms.
    const D3DXVECTOR2& getPosition() const { return m_position.get(); }
    const D3DXVECTOR2& getSize() const { return m_size.get(); }
    void setPosition(const D3DXVECTOR2& corner) { m_position.set(*this, corner); }
    void setSize(const D3DXVECTOR2& extent) { m_size.set(*this, extent); }
    void setPositionValue(JAbstractValue<D3DXVECTOR2>* value) { m_position.bind(*this, value); }
    void setSizeValue(JAbstractValue<D3DXVECTOR2>* value) { m_size.bind(*this, value); }

    uint32_t getFlareMode() const { return m_flareMode; }
    void setFlareMode(uint32_t mode) { m_flareMode = mode; }

    JCamera* getCamera() const { return m_camera.get(); }
    void setCamera(JCamera* camera) { m_camera = camera; }

    // Whether the viewport renders through the bloom chain. A change takes effect at the next
    // frame: off drops the bloom state, on makes it again while the device is restored and the
    // effect usable (else at the next reset).
    bool isBloomRequested() const { return m_bloomRequested; }
    void setBloomRequested(bool requested);
    bool isBloomAvailable() const { return m_bloomAvailable; }
    bool hasBloomState() const { return m_bloom != nullptr; }
    // The scene target of the bloom state (null before the first bloom frame).
    IDirect3DTexture9* bloomSceneTexture() const;

private:
    void onResetDevice() override;
    void onLostDevice() override;

    void beginPostProcess();
    void endPostProcess();

    std::unique_ptr<CBloom> m_bloom;
    JPtr<JMappedShader> m_bloomEffect; // the usable effect of the last reset, until the device is lost
    bool m_bloomAvailable = false;
    CValueProperty<D3DCOLORVALUE> m_clearColour;
    CValueProperty<float> m_clearDepth;
    CValueProperty<D3DXVECTOR2> m_position;
    CValueProperty<D3DXVECTOR2> m_size;
    uint32_t m_flareMode = kFlaresCollect;
    JPtr<JCamera> m_camera;
    bool m_bloomRequested = false;
    bool m_registered = false;
};

} // namespace Tk3D
