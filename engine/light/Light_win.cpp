/*
 * Gives each light a slot in the device and writes its values there or into the effect arrays.
 * Validation registers the light for device notifications; a reset then assigns the slot, and a
 * loss switches the light off and frees it. Both outputs start from currentValues, which each
 * derived light extends, and pass through placeInCamera. updateDeviceLight limits device writes to
 * one per camera and frame.
 */
#include "engine/light/Light_win.h"

#include <cfloat>
#include <cmath>

#include "engine/device/Device_win.h"
#include "engine/light/LightScopes.h"
#include "engine/light/LightState.h"
#include "engine/scene/ViewState.h"

namespace Tk3D {

namespace {

// The position in this table is the light's index in the device, and null marks a free slot. The
// vector is never destroyed, so lights that go during static destruction still find it.
std::vector<JLight*>& table()
{
    static auto* lights = new std::vector<JLight*>();
    return *lights;
}

D3DCOLORVALUE colour(const CVector3f& c)
{
    return {c.x, c.y, c.z, 0.0f};
}

D3DVECTOR vector(const CVector3f& v)
{
    return {v.x, v.y, v.z};
}

D3DLIGHTTYPE deviceType(LightKind kind)
{
    switch (kind) {
    case LightKind::Point:
        return D3DLIGHT_POINT;
    case LightKind::Spot:
        return D3DLIGHT_SPOT;
    case LightKind::Directional:
        break;
    }
    return D3DLIGHT_DIRECTIONAL;
}

// Fields that a kind does not use stay zero: a point light has no direction, a directional light
// no position, range or attenuation.
D3DLIGHT9 deviceLight(const LightValues& values, const CameraSpaceLight& placed)
{
    D3DLIGHT9 light{};
    light.Type = deviceType(values.kind);
    light.Diffuse = colour(values.diffuse);
    light.Specular = colour(values.specular);
    light.Ambient = colour(values.ambient);
    if (values.kind != LightKind::Point)
        light.Direction = vector(placed.direction);
    if (values.kind != LightKind::Directional) {
        light.Position = vector(placed.position);
        // The largest range Direct3D 9 accepts, about 1.8e19, so only the attenuation terms dim
        // the light with distance.
        light.Range = std::sqrt(FLT_MAX);
        light.Attenuation0 = placed.attenuation.x;
        light.Attenuation1 = placed.attenuation.y;
        light.Attenuation2 = placed.attenuation.z;
    }
    if (values.kind == LightKind::Spot) {
        light.Theta = values.theta;
        light.Phi = values.phi;
        light.Falloff = values.falloff;
    }
    return light;
}

} // namespace

const std::vector<JLight*>& deviceLightTable()
{
    return table();
}

// ---- JLight ----

JLight::JLight(const CVector3f& ambient, const CVector3f& diffuse, const CVector3f& specular)
    : m_litNodes(makeJ<CNodeList>()), m_ambient(ambient), m_diffuse(diffuse), m_specular(specular)
{
    installLightServices();
}

// The list of lit nodes starts empty: a clone lights nothing until nodes are attached through
// addLitNode. Values and flare parts are cloned through the same map as the node itself.
JLight::JLight(const JLight& source, CloneMap* map) : JNode(source, map), m_litNodes(makeJ<CNodeList>())
{
    installLightServices();
    m_ambient.cloneFrom(source.m_ambient, map);
    m_diffuse.cloneFrom(source.m_diffuse, map);
    m_specular.cloneFrom(source.m_specular, map);
    m_flares.reserve(source.m_flares.size());
    for (const CFlareEntry& entry : source.m_flares)
        m_flares.push_back(
            {cloneComponent(entry.texture.get(), map), entry.angularSize, cloneComponent(entry.colour.get(), map)});
}

// Passes the flag, set or cleared, on to the flare textures as well; entries may have no texture.
void JLight::setChanged(bool changed)
{
    JNode::setChanged(changed);
    for (const CFlareEntry& entry : m_flares) {
        if (entry.texture)
            entry.texture->setChanged(changed);
    }
}

JLight::~JLight()
{
    if (isExiting())
        return;
    // The notification list and the scope lists refer to this object by address, so it leaves both
    // before its memory goes. At process exit neither is touched.
    if (m_registered) {
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    forgetLight(this);
}

void JLight::validate()
{
    JNode::validate();
    // The flag keeps repeated validation from registering twice; onInvalidate clears it, so the
    // next validation registers again.
    if (!m_registered) {
        m_registered = true;
        registerDeviceNotify(this, DeviceGroupResources);
    }
}

void JLight::onInvalidate()
{
    if (m_registered) {
        // The flag is cleared before the call, so a nested invalidation would not unregister a
        // second time.
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    JNode::onInvalidate();
}

void JLight::onResetDevice()
{
    if (!m_hasDeviceIndex) {
        std::vector<JLight*>& lights = table();
        std::size_t slot = 0;
        // Takes the lowest free slot: {A, null, C} gives index 1, and a full table of three grows
        // to give index 3. A light that still has an index keeps it.
        while (slot < lights.size() && lights[slot])
            ++slot;
        if (slot == lights.size())
            lights.push_back(this);
        else
            lights[slot] = this;
        m_deviceIndex = static_cast<unsigned>(slot);
        m_hasDeviceIndex = true;
    }
    // An older frame number cannot match the current one, so the next updateDeviceLight writes the
    // light again.
    m_appliedFrame = renderFrameNumber() - 1;
}

void JLight::onLostDevice()
{
    if (isExiting())
        return;
    if (m_deviceEnabled) {
        // The toggle comes first because it needs the index, given up below, to disable the light
        // in the device. The flip then corrects the scope's set for a light that is already off.
        toggleDeviceLight(this);
        flipInDeviceScope(this);
    }
    if (m_hasDeviceIndex) {
        std::vector<JLight*>& lights = table();
        // The slot is set to null rather than erased, since erasing would shift the indices of the
        // lights after it.
        if (m_deviceIndex < lights.size() && lights[m_deviceIndex] == this)
            lights[m_deviceIndex] = nullptr;
        m_hasDeviceIndex = false;
    }
}

const CMatrix* JLight::toCameraMatrix()
{
    return getToCameraMatrix(getFrameNode());
}

float JLight::toCameraDeterminant()
{
    return getToCameraDeterminant(getFrameNode());
}

// Position, attenuation and cone keep their defaults here; the point and spot versions call this
// one first and fill in theirs.
LightValues JLight::currentValues()
{
    LightValues values;
    values.kind = kind();
    values.ambient = getAmbient();
    values.diffuse = getDiffuse();
    values.specular = getSpecular();
    return values;
}

void JLight::applyToDevice()
{
    IDirect3DDevice9* d3d = getDevice();
    if (!m_hasDeviceIndex || !d3d)
        return;
    const LightValues values = currentValues();
    const CMatrix* toCamera = toCameraMatrix();
    const D3DLIGHT9 light = deviceLight(values, placeInCamera(values, toCamera, toCameraDeterminant()));
    d3d->SetLight(m_deviceIndex, &light);
}

void JLight::fillEffectLights(EffectLightRecord& record)
{
    // The counter of this light's kind is its place in the arrays. With a limit of 2, a third
    // point light is skipped while a first spot light still fits; a limit of 0 accepts every
    // light.
    const int position = record.counter(kind());
    if (record.limit != 0 && position >= record.limit)
        return;
    const LightValues values = currentValues();
    const CMatrix* toCamera = toCameraMatrix();
    writeEffectLight(record, values.kind,
                     effectLightEntry(values, placeInCamera(values, toCamera, toCameraDeterminant())), this);
}

void JLight::addLitNode(JNode* node)
{
    // The light's list of nodes and the node's set of lights mirror each other, so the second
    // changes only when the first reports a change. removeLitNode follows the same rule.
    if (m_litNodes->add(node))
        node->lights().insert(this);
}

std::size_t JLight::removeLitNode(JNode* node)
{
    const std::size_t removed = m_litNodes->remove(node);
    if (removed)
        node->lights().erase(this);
    return removed;
}

void JLight::updateDeviceLight()
{
    validateIfChanged();
    JCamera* camera = activeCamera();
    const uint32_t frame = renderFrameNumber();
    if (m_appliedCamera == camera && m_appliedFrame == frame)
        return;
    // Camera and frame are noted even if applyToDevice returns early for want of an index. The
    // reset that assigns the index also sets the frame back, so the write is not lost.
    m_appliedCamera = camera;
    m_appliedFrame = frame;
    applyToDevice();
}

// ---- JDirectionalLight ----

JDirectionalLight::JDirectionalLight(const CVector3f& ambient, const CVector3f& diffuse, const CVector3f& specular)
    : JLight(ambient, diffuse, specular)
{
}

// ---- JPointLight ----

JPointLight::JPointLight(const CVector3f& ambient, const CVector3f& diffuse, const CVector3f& specular,
                         const CVector3f& position, const CVector3f& attenuation)
    : JLight(ambient, diffuse, specular), m_position(position), m_attenuation(attenuation)
{
}

JPointLight::JPointLight(const JPointLight& source, CloneMap* map) : JLight(source, map)
{
    m_position.cloneFrom(source.m_position, map);
    m_attenuation.cloneFrom(source.m_attenuation, map);
}

void JPointLight::validate()
{
    JLight::validate();
    // Position and attenuation may each be driven by a value object, which is brought up to date
    // here before currentValues reads it; object() can be null.
    if (JAbstractValue<CVector3f>* position = m_position.object())
        position->validateIfChanged();
    if (JAbstractValue<CVector3f>* attenuation = m_attenuation.object())
        attenuation->validateIfChanged();
}

LightValues JPointLight::currentValues()
{
    LightValues values = JLight::currentValues();
    values.position = getPosition();
    values.attenuation = getAttenuation();
    return values;
}

// ---- JSpotLight ----

JSpotLight::JSpotLight(const CVector3f& ambient, const CVector3f& diffuse, const CVector3f& specular,
                       const CVector3f& position, const CVector3f& attenuation, float theta, float phi, float falloff)
    : JPointLight(ambient, diffuse, specular, position, attenuation), m_theta(theta), m_phi(phi), m_falloff(falloff)
{
}

JSpotLight::JSpotLight(const JSpotLight& source, CloneMap* map) : JPointLight(source, map)
{
    m_theta.cloneFrom(source.m_theta, map);
    m_phi.cloneFrom(source.m_phi, map);
    m_falloff.cloneFrom(source.m_falloff, map);
}

// The values build up in layers: kind and colours from JLight, position and attenuation from
// JPointLight, and the cone here.
LightValues JSpotLight::currentValues()
{
    LightValues values = JPointLight::currentValues();
    values.theta = getTheta();
    values.phi = getPhi();
    values.falloff = getFalloff();
    return values;
}

} // namespace Tk3D
