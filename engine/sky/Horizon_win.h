// JHorizon: the sky around the camera. A dome textured with computed images (engine/sky/
// SkyImages_win.h), the sun disk, the moon and twinkling stars, all drawn just in front of the
// far plane; and the device fog set to the colour of the horizon. Its look comes from the current
// weather (engine/sky/SkyWeather_win.h), its time of day from the sun angle.
//
// The node draws in two ways, chosen by the render context it is given:
// - without one it draws the background at once (zenith cap, nadir, dome band, sun, moon, stars)
//   and then sets the fog states;
// - with one it adds its cloud batch to it (the flat cloud layers and the particle clouds, at
//   camera depth kCloudBatchDepth), and its rain batch at the camera when the weather rains.
// A scene that wants both renders the node both ways in a frame: the game hangs it under a plain
// group (the background) and a model group (the clouds).
//
// Contracts:
// - The derived state (colours, sun quad, visible stars, moon) is computed at most once per
//   change of the sun angle or of the node; a new weather takes effect at the next validate.
// - Every buffer lock is checked: a refused lock skips its writes, and the draws go on.
// - A damaged star file raises the star reader's error, with its position, from the constructor;
//   an empty one, or no star bright enough, draws no stars.
// - The sun light (JSunLight) built on this node follows its sun angle and weather: its values are
//   dependants of the derived state.
// - Main thread only.
#pragma once

#include <d3d9.h>

#include <string>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/core/DependentObject.h"
#include "engine/device/DeviceNotify.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/render/RenderContext.h"
#include "engine/scene/Node.h"
#include "engine/sky/CloudField.h"
#include "engine/sky/SkyGeometry.h"
#include "engine/sky/SkyState.h"
#include "engine/sky/SkyWeather_win.h"
#include "engine/sky/SunLight_win.h"
#include "engine/texture/TextureValue_win.h"

namespace Tk3D {

class CStructuredDataText;

class JHorizon : public JNode, public ID3DDeviceNotify, public IRenderContext::COrderedBatch, public ISunLightSky {
public:
    TK3D_ALIGNED_NEW

    // The parts drawn with a material of their own, in the order validate makes them.
    enum Part { DomeBand, ZenithCap, Nadir, Sun, Moon, Stars, kPartCount };

    // Where the cloud batch and the rain batch stand in the render context (camera space).
    static constexpr float kCloudBatchDepth = 3000.0f;

    // `moonTexture` (may be null) shows on the moon; `stars` is read to its end here: three
    // numbers per star (azimuth and elevation in degrees, intensity).
    JHorizon(JTextureValue* moonTexture, CStructuredDataText& stars);
    ~JHorizon() override;

    // Scene-graph protocol: validate makes the materials and their images on "sky.fx" (folder
    // "sky"), subscribes to the sun angle and registers for device events; onInvalidate undoes it
    // in reverse.
    void validate() override;
    void onInvalidate() override;
    // The star twinkle, once per frame.
    void update() override { animate(); }
    void render(bool soundFlag, IRenderContext* context) override;
    // The sky is never hit; only its third mask is brought up to date.
    void pick(const CVector3f& from, const CVector3f& to, bool enabled) override;
    // The cloud batch: drawClouds.
    void draw() override { drawClouds(); }
    // The flat cloud layers (the upper one from below, the lower one from above, each faded by
    // the camera's height) and the particle clouds around the camera, faded by distance and by
    // the camera's altitude; with no camera the camera stands at the origin.
    void drawClouds();
    // The rain streaks around the camera.
    void drawRain();

    // The rain's ordered batch, added at the camera while the weather rains.
    class CRainBatch : public IRenderContext::COrderedBatch {
    public:
        explicit CRainBatch(JHorizon* sky) : m_sky(sky) {}
        void draw() override { m_sky->drawRain(); }

    private:
        JHorizon* m_sky; // not counted: the batch is a member of its sky
    };

    // Device events: buffers are made on create and dropped on destroy; the star buffer goes with
    // a lost device.
    void onCreateDevice() override;
    void onDestroyDevice() override;
    void onLostDevice() override;

    // Sun angle in radians: 0 at the zenith, pi/2 on the horizon; negative mirrors the sky.
    float getSunAngle() const { return m_sunAngle.get(); }
    void setSunAngle(float angle) { m_sunAngle.set(*this, angle); }
    const CValueProperty<float>& sunAngleProperty() const { return m_sunAngle; }
    float getMoonAngle() const { return m_moonAngle; }
    const CVector3f& getCloudDrift() const { return m_cloudDrift.get(); }
    void setCloudDrift(const CVector3f& drift) { m_cloudDrift.set(*this, drift); }
    JTextureValue* getMoonTexture() const { return m_moonTexture.get(); }

    // Weather presets (engine/sky/Weather.h): read into the node's table, and made current by name
    // (the node is invalidated: its materials and device data are made again at the next use).
    void readWeather(CStructuredDataText& text, const std::string& textureFolder);
    void setWeather(const std::string& name);
    const CWeather& weather() const { return m_weather.current(); }
    const CWeatherPresets& weatherPresets() const { return m_weather.presets(); }

    // Brings the derived state up to date: colours, sun quad, cloud tint, visible stars and moon.
    void updateSkyState();
    const CSkyState& skyState() const { return m_state; }
    // The derived state's dependency: cleared by a new sun angle and by device loss; the values
    // that follow the sky (its light) become its dependants.
    CDependentObject& skyStateDependency() { return m_derived; }
    // What the sky images subscribe to: the sun angle value's dependency.
    CDependentObject& sunAngleDependency();
    // The sky colour at zenith angle x and angle y from the sun (the caller updates the state).
    CVector3f skyColor(float x, float y) const { return Tk3D::skyColor(m_state, x, y); }

    // What the sun light follows (engine/sky/SunLight_win.h): this node, its derived state, the
    // sun angle, and the sun direction, sun light and ambient (sky) light of the derived state.
    JNode& sunLightSkyNode() override { return *this; }
    CDependentObject& sunLightDependency() override { return m_derived; }
    float currentSunAngle() override { return getSunAngle(); }
    CSunLighting currentSunLighting() override;

    // Draws the background and sets the fog (the render without a context).
    void drawBackground();
    // The twinkle: each visible star's alpha from the noise and the engine clock.
    void animate();

    // Inspection.
    const std::vector<CStar>& stars() const { return m_stars; }
    const std::vector<CStar>& visibleStars() const { return m_visible; }
    JMaterial2* material(Part part) const { return m_materials[part].get(); }
    JMaterial2* flatCloudMaterial() const { return m_flatClouds.get(); }
    JMaterial2* particleCloudMaterial() const { return m_particleClouds.get(); }
    JMaterial2* rainMaterial() const { return m_rain.get(); }
    const std::vector<CCloudParticle>& cloudParticles() const { return m_particles; }
    const CCloudFieldLayout& cloudLayout() const { return m_cloudLayout; }
    const std::vector<CVector3f>& rainDrops() const { return m_drops; }
    CRainBatch& rainBatch() { return m_rainBatch; }
    // What the last drawClouds did: the flat layers drawn (bit 0 the upper, bit 1 the lower), the
    // particle quads drawn; and how often the particle pass locked the dynamic buffer.
    struct CCloudDrawStats {
        uint32_t layers = 0;
        std::size_t particleQuads = 0;
        uint32_t particleLocks = 0;
    };
    const CCloudDrawStats& cloudDrawStats() const { return m_cloudStats; }
    IDirect3DVertexBuffer9* domeBuffer() const { return m_dome.get(); }
    IDirect3DVertexBuffer9* moonBuffer() const { return m_moon.get(); }
    IDirect3DVertexBuffer9* starBuffer() const { return m_starBuffer.get(); }
    IDirect3DIndexBuffer9* indexBuffer() const { return m_indices.get(); }
    bool isRegistered() const { return m_registered; }

private:
    void writeSunAndClouds();
    void writeStars();
    void writeMoon();
    void leaveSunAngle();
    void drawParts(const CMatrix& domeTurn);
    void validateClouds();
    void validateRain();
    void drawCloudLayer(IDirect3DBaseTexture9* texture, float fade, const CMatrix& toCamera);
    void drawCloudParticles(const CVector3f& camera, float fade);
    // The camera in the sky's space, and the sky's to-camera matrix (identity without a camera).
    bool cameraInSky(CVector3f& camera, CMatrix* fromCamera, CMatrix* toCamera);

    ComPtr<IDirect3DVertexBuffer9> m_dome;
    ComPtr<IDirect3DVertexBuffer9> m_starBuffer;
    ComPtr<IDirect3DVertexBuffer9> m_moon;
    ComPtr<IDirect3DIndexBuffer9> m_indices;
    uint32_t m_starBufferCount = 0;
    CDependentObject m_derived{false};
    CSkyState m_state;
    std::vector<CStar> m_stars;
    std::vector<CStar> m_visible;
    CSkyWeather m_weather;
    JPtr<JTextureValue> m_moonTexture;
    CValueProperty<float> m_sunAngle{0.0f};
    float m_moonAngle = kSkyPi;
    CValueProperty<CVector3f> m_cloudDrift{CVector3f()};
    // Declared after the sun angle: the materials' images leave its dependants before it goes.
    JPtr<JMaterial2> m_materials[kPartCount];
    // The clouds and the rain, made by validate from the weather.
    JPtr<JMaterial2> m_flatClouds;
    JPtr<JMaterial2> m_particleClouds;
    JPtr<JMaterial2> m_rain;
    JPtr<JMaterial2::JExternalSemantic> m_cloudFade, m_cloudToCamera, m_cloudTextureXForm;
    std::vector<CCloudParticle> m_particles;
    CCloudFieldLayout m_cloudLayout;
    std::vector<CVector3f> m_drops;
    CRainBatch m_rainBatch{this};
    CCloudDrawStats m_cloudStats;
    CDependentObject* m_subscribed = nullptr;
    bool m_registered = false;
};

} // namespace Tk3D
