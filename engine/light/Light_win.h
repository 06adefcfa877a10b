// Lights: scene nodes that illuminate the subtrees of their lit nodes. Each light has ambient,
// diffuse and specular colours (animatable values), a slot in the device light table while it is
// valid and the device is ready, and writes itself into a Direct3D light (fixed-function drawing)
// and into the effect light arrays (effect drawing). Point lights add a position and an
// attenuation, spot lights a cone. Everything they give the device or an effect is in the active
// camera's space.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/device/DeviceNotify.h"
#include "engine/light/EffectLightRecord.h"
#include "engine/light/LensFlareEntry.h"
#include "engine/light/LightMath.h"
#include "engine/light/NodeList.h"
#include "engine/scene/Node.h"
#include "engine/scene/Value.h"

namespace Tk3D {

class JCamera;

class JLight : public JNode, private ID3DDeviceNotify {
public:
    class CLensFlareBatch;

    ~JLight() override;

    // Validation registers the light for device events (and so gives it a device slot);
    // invalidation gives the slot back.
    void validate() override;
    void onInvalidate() override;
    // The light's own change, then the same on the texture of every flare entry.
    void setChanged(bool changed) override;

    virtual LightKind kind() const = 0;
    // Writes the light into its device slot (SetLight). Nothing without a slot.
    virtual void applyToDevice();
    // Writes the light into the record at its kind's position (see EffectLightRecord).
    virtual void fillEffectLights(EffectLightRecord& record);
    // The current values of the light, evaluated where not valid.
    virtual LightValues currentValues();

    // Colours (r, g, b).
    const CVector3f& getAmbient() const { return m_ambient.get(); }
    const CVector3f& getDiffuse() const { return m_diffuse.get(); }
    const CVector3f& getSpecular() const { return m_specular.get(); }
    void setAmbient(const CVector3f& colour) { m_ambient.set(*this, colour); }
    void setDiffuse(const CVector3f& colour) { m_diffuse.set(*this, colour); }
    void setSpecular(const CVector3f& colour) { m_specular.set(*this, colour); }
    void setAmbientValue(JAbstractValue<CVector3f>* value) { m_ambient.bind(*this, value); }
    void setDiffuseValue(JAbstractValue<CVector3f>* value) { m_diffuse.bind(*this, value); }
    void setSpecularValue(JAbstractValue<CVector3f>* value) { m_specular.bind(*this, value); }
    JAbstractValue<CVector3f>* getAmbientValue() const { return m_ambient.object(); }
    JAbstractValue<CVector3f>* getDiffuseValue() const { return m_diffuse.object(); }
    JAbstractValue<CVector3f>* getSpecularValue() const { return m_specular.object(); }
    const CValueProperty<CVector3f>& ambientProperty() const { return m_ambient; }
    const CValueProperty<CVector3f>& diffuseProperty() const { return m_diffuse; }
    const CValueProperty<CVector3f>& specularProperty() const { return m_specular; }

    // Lit nodes: the nodes whose subtrees the light illuminates. Adding a node also enters the
    // light in the node's light set, removing it takes it out again. A null node is never held,
    // and a node that is destroyed leaves the set by itself.
    void addLitNode(JNode* node);
    // Returns the number of entries removed (0 or 1).
    std::size_t removeLitNode(JNode* node);
    bool isLitNode(JNode* node) const { return m_litNodes->contains(node); }
    std::vector<JNode*> litNodes() const { return m_litNodes->nodes(); }

    // The device slot and switch.
    bool hasDeviceIndex() const { return m_hasDeviceIndex; }
    unsigned getDeviceIndex() const { return m_deviceIndex; }
    bool isDeviceEnabled() const { return m_deviceEnabled; }

    // Validates the light and writes it into the device unless that was done already for the
    // active camera and the current render frame.
    void updateDeviceLight();

    // Sun flares (drawn by directional lights while a flare collector is current).
    const std::vector<CFlareEntry>& flareEntries() const { return m_flares; }
    void addFlareEntry(const CFlareEntry& entry) { m_flares.push_back(entry); }
    void clearFlareEntries() { m_flares.clear(); }

    // Draws and empties the current flare collector.
    static void renderLensFlares();

protected:
    JLight(const CVector3f& ambient, const CVector3f& diffuse, const CVector3f& specular);
    // Clone copy: values shared through the clone rule or copied as private values; no lit nodes
    // (cloned nodes add themselves) and no device slot.
    JLight(const JLight& source, CloneMap* map);

    // The to-camera matrix of the light's frame (null: the camera's own frame) and its determinant.
    const CMatrix* toCameraMatrix();
    float toCameraDeterminant();

private:
    friend void toggleDeviceLight(JLight* light);

    void onResetDevice() override;
    void onLostDevice() override;

    unsigned m_deviceIndex = 0;
    bool m_hasDeviceIndex = false;
    bool m_deviceEnabled = false;
    bool m_registered = false;
    JPtr<CNodeList> m_litNodes;
    JCamera* m_appliedCamera = nullptr;
    uint32_t m_appliedFrame = 0;
    CValueProperty<CVector3f> m_ambient;
    CValueProperty<CVector3f> m_diffuse;
    CValueProperty<CVector3f> m_specular;
    std::vector<CFlareEntry> m_flares;
};

class JDirectionalLight : public JLight {
public:
    JDirectionalLight(const CVector3f& ambient, const CVector3f& diffuse, const CVector3f& specular);
    JDirectionalLight(const JDirectionalLight& source, CloneMap* map) : JLight(source, map) {}
    TK3D_SCENE_CLONE(JDirectionalLight)

    LightKind kind() const override { return LightKind::Directional; }
    // The sun-flare pass: files one sprite per flare entry with the current flare collector.
    void render(bool soundFlag, IRenderContext* context) override;
};

class JPointLight : public JLight {
public:
    JPointLight(const CVector3f& ambient, const CVector3f& diffuse, const CVector3f& specular,
                const CVector3f& position, const CVector3f& attenuation);
    JPointLight(const JPointLight& source, CloneMap* map);
    TK3D_SCENE_CLONE(JPointLight)

    void validate() override;
    LightKind kind() const override { return LightKind::Point; }
    LightValues currentValues() override;

    // Attenuation is (constant, linear, quadratic).
    const CVector3f& getPosition() const { return m_position.get(); }
    const CVector3f& getAttenuation() const { return m_attenuation.get(); }
    void setPosition(const CVector3f& position) { m_position.set(*this, position); }
    void setAttenuation(const CVector3f& attenuation) { m_attenuation.set(*this, attenuation); }
    void setPositionValue(JAbstractValue<CVector3f>* value) { m_position.bind(*this, value); }
    void setAttenuationValue(JAbstractValue<CVector3f>* value) { m_attenuation.bind(*this, value); }
    JAbstractValue<CVector3f>* getPositionValue() const { return m_position.object(); }
    JAbstractValue<CVector3f>* getAttenuationValue() const { return m_attenuation.object(); }
    const CValueProperty<CVector3f>& positionProperty() const { return m_position; }
    const CValueProperty<CVector3f>& attenuationProperty() const { return m_attenuation; }

private:
    CValueProperty<CVector3f> m_position;
    CValueProperty<CVector3f> m_attenuation;
};

class JSpotLight : public JPointLight {
public:
    JSpotLight(const CVector3f& ambient, const CVector3f& diffuse, const CVector3f& specular, const CVector3f& position,
               const CVector3f& attenuation, float theta, float phi, float falloff);
    JSpotLight(const JSpotLight& source, CloneMap* map);
    TK3D_SCENE_CLONE(JSpotLight)

    LightKind kind() const override { return LightKind::Spot; }
    LightValues currentValues() override;

    float getTheta() const { return m_theta.get(); }
    float getPhi() const { return m_phi.get(); }
    float getFalloff() const { return m_falloff.get(); }
    void setTheta(float radians) { m_theta.set(*this, radians); }
    void setPhi(float radians) { m_phi.set(*this, radians); }
    void setFalloff(float falloff) { m_falloff.set(*this, falloff); }
    void setThetaValue(JAbstractValue<float>* value) { m_theta.bind(*this, value); }
    void setPhiValue(JAbstractValue<float>* value) { m_phi.bind(*this, value); }
    void setFalloffValue(JAbstractValue<float>* value) { m_falloff.bind(*this, value); }
    const CValueProperty<float>& thetaProperty() const { return m_theta; }
    const CValueProperty<float>& phiProperty() const { return m_phi; }
    const CValueProperty<float>& falloffProperty() const { return m_falloff; }

private:
    CValueProperty<float> m_theta;
    CValueProperty<float> m_phi;
    CValueProperty<float> m_falloff;
};

// The engine-wide device light table, indexed by device slot; a null entry is a free slot.
const std::vector<JLight*>& deviceLightTable();

} // namespace Tk3D
