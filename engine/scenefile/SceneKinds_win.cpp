/*
 * Reads and writes light and 3D sound nodes. A create function makes a node with start values, its
 * configure function then applies the record's values as constants or bound value objects, and the
 * writers emit the same values in the same order. One set of functions serves all three light
 * classes, telling them apart by tag when creating and by dynamic_cast afterwards.
 */
#include "engine/scenefile/SceneKinds_win.h"

#include "engine/light/Light_win.h"
#include "engine/scenefile/SceneBuild.h"
#include "engine/scenefile/SceneFormat.h"
#include "engine/scenefile/SceneWriter.h"
#include "engine/sound/Sound3D_win.h"

namespace Tk3D::SceneFile {

namespace {

constexpr float kPi = 3.14159265358979f;
const CVector3f kBlack{0, 0, 0};
const CVector3f kWhite{1, 1, 1};

JPtr<JNode> createLight(const NodeRecord& record)
{
    // The last return needs no test because this function is registered for three tags only, and
    // what is neither directional nor point is a spot light. A further light tag would need its
    // own branch here.
    if (record.tag == Tag::DirectionalLight)
        return JPtr<JNode>(new JDirectionalLight(kBlack, kWhite, kWhite));
    if (record.tag == Tag::PointLight)
        return JPtr<JNode>(new JPointLight(kBlack, kWhite, kWhite, kBlack, CVector3f{1, 0, 0}));
    return JPtr<JNode>(new JSpotLight(kBlack, kWhite, kWhite, kBlack, CVector3f{1, 0, 0}, 0.0f, kPi, 1.0f));
}

void configureLight(CSceneBuild& build, JNode& node, const NodeRecord& record)
{
    // The values array has fixed places: 0 to 2 for the colours of every light, 3 and 4 for
    // position and attenuation, 5 to 7 for theta, phi and falloff. The later places are read only
    // if the light has the matching class.
    const auto& body = std::get<LightBody>(record.body);
    auto& light = static_cast<JLight&>(node);
    build.apply<CVector3f>(
        body.values[0], [&](const CVector3f& v) { light.setAmbient(v); },
        [&](JAbstractValue<CVector3f>* v) { light.setAmbientValue(v); });
    build.apply<CVector3f>(
        body.values[1], [&](const CVector3f& v) { light.setDiffuse(v); },
        [&](JAbstractValue<CVector3f>* v) { light.setDiffuseValue(v); });
    build.apply<CVector3f>(
        body.values[2], [&](const CVector3f& v) { light.setSpecular(v); },
        [&](JAbstractValue<CVector3f>* v) { light.setSpecularValue(v); });
    // This test and the next are independent, not else-if, so a light that passes both casts gets
    // both groups of values. writeLight makes the same two tests, which keeps the two sides in
    // step.
    if (auto* point = dynamic_cast<JPointLight*>(&light)) {
        build.apply<CVector3f>(
            body.values[3], [&](const CVector3f& v) { point->setPosition(v); },
            [&](JAbstractValue<CVector3f>* v) { point->setPositionValue(v); });
        build.apply<CVector3f>(
            body.values[4], [&](const CVector3f& v) { point->setAttenuation(v); },
            [&](JAbstractValue<CVector3f>* v) { point->setAttenuationValue(v); });
    }
    if (auto* spot = dynamic_cast<JSpotLight*>(&light)) {
        build.apply<float>(
            body.values[5], [&](float v) { spot->setTheta(v); },
            [&](JAbstractValue<float>* v) { spot->setThetaValue(v); });
        build.apply<float>(
            body.values[6], [&](float v) { spot->setPhi(v); }, [&](JAbstractValue<float>* v) { spot->setPhiValue(v); });
        build.apply<float>(
            body.values[7], [&](float v) { spot->setFalloff(v); },
            [&](JAbstractValue<float>* v) { spot->setFalloffValue(v); });
    }
    // A reference that does not resolve to a node is skipped, so the light may end up with fewer
    // lit nodes than the list has entries.
    for (int32_t index : body.litNodes) // null references were left out when reading
        if (JNode* lit = build.objectAs<JNode>(index))
            light.addLitNode(lit);
}

JPtr<JNode> createSound(const NodeRecord&)
{
    return JPtr<JNode>(new JSound3D(nullptr, true));
}

void configureSound(CSceneBuild& build, JNode& node, const NodeRecord& record)
{
    const auto& body = std::get<SoundBody>(record.body);
    auto& sound = static_cast<JSound3D&>(node);
    sound.setSoundData(build.objectAs<JSoundBufferValue>(body.sound));
    sound.setLooping(body.looping);
    using FloatSetter = void (JSound3D::*)(float);
    using FloatBinder = void (JSound3D::*)(JAbstractValue<float>*);
    // Each setter name is overloaded for a number and for a value object; the element type of the
    // table picks the overload. Both tables follow the record's order, so index 2 is the cone
    // inside angle in each, and writeSound must keep that order.
    const FloatSetter setters[] = {&JSound3D::setVolume, &JSound3D::setMinDistance, &JSound3D::setConeInsideAngle,
                                   &JSound3D::setConeOutsideAngle, &JSound3D::setConeOutsideVolume};
    const FloatBinder binders[] = {&JSound3D::setVolume, &JSound3D::setMinDistance, &JSound3D::setConeInsideAngle,
                                   &JSound3D::setConeOutsideAngle, &JSound3D::setConeOutsideVolume};
    // Both tables are indexed by the position in the record, so they need an entry for each stored
    // value.
    for (std::size_t i = 0; i < body.values.size(); ++i)
        build.apply<float>(
            body.values[i], [&](float v) { (sound.*setters[i])(v); },
            [&](JAbstractValue<float>* v) { (sound.*binders[i])(v); });
}

// Writers of the same records.

void writeLight(CSceneWriter& w, const JNode& node)
{
    // The tag is not written here; it is given with each registration below. The number of values
    // thus depends on the light's class: three colours, then those of the point and spot parts.
    const auto& light = static_cast<const JLight&>(node);
    w.writeValueOrConstant(light.ambientProperty());
    w.writeValueOrConstant(light.diffuseProperty());
    w.writeValueOrConstant(light.specularProperty());
    if (const auto* point = dynamic_cast<const JPointLight*>(&light)) {
        w.writeValueOrConstant(point->positionProperty());
        w.writeValueOrConstant(point->attenuationProperty());
    }
    if (const auto* spot = dynamic_cast<const JSpotLight*>(&light)) {
        w.writeValueOrConstant(spot->thetaProperty());
        w.writeValueOrConstant(spot->phiProperty());
        w.writeValueOrConstant(spot->falloffProperty());
    }
    const std::vector<JNode*> lit = light.litNodes();
    w.out().i32(int32_t(lit.size()));
    for (JNode* node : lit) {
        // The scene is already being written around this light, so it goes out as a reference;
        // sending it through saveNode would start it again from inside itself. Other lit nodes go
        // through saveNode.
        if (node == &w.scene())
            w.writeObjectRef(node); // the scene itself: its index, 0
        else
            saveNode(w, node);
    }
}

void writeSound(CSceneWriter& w, const JNode& node)
{
    const auto& sound = static_cast<const JSound3D&>(node);
    w.writeExternalRef(sound.getSoundData(), "sound data");
    // The flag takes a single byte, unlike the 32-bit count of a light's node list.
    w.out().u8(sound.isLooping() ? 1 : 0);
    w.writeValueOrConstant(sound.volumeProperty());
    w.writeValueOrConstant(sound.minDistanceProperty());
    w.writeValueOrConstant(sound.coneInsideAngleProperty());
    w.writeValueOrConstant(sound.coneOutsideAngleProperty());
    w.writeValueOrConstant(sound.coneOutsideVolumeProperty());
}

} // namespace

void registerWindowsSceneKinds()
{
    // The three tags share one pair of functions, but each class below needs its own writer entry,
    // since that entry ties the class to its tag.
    for (uint32_t tag : {Tag::DirectionalLight, Tag::PointLight, Tag::SpotLight})
        registerNodeKind(tag, {&createLight, &configureLight});
    registerNodeKind(Tag::Sound3D, {&createSound, &configureSound});
    registerNodeWriter(typeid(JDirectionalLight), Tag::DirectionalLight, &writeLight);
    registerNodeWriter(typeid(JPointLight), Tag::PointLight, &writeLight);
    registerNodeWriter(typeid(JSpotLight), Tag::SpotLight, &writeLight);
    registerNodeWriter(typeid(JSound3D), Tag::Sound3D, &writeSound);
}

} // namespace Tk3D::SceneFile
