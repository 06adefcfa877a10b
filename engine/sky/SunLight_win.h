// The light of the sky: a directional light that follows the sun of the sky node, and the three
// values it is bound to, each a copy of part of the sky's derived state:
// - JSunLightDirection: the sun direction matrix (its third row points from the sun to the scene);
// - JSunLightColor: the sun light colour of the time of day;
// - JSkyLightColor: the ambient (sky) light colour of the time of day.
// A new sun angle, a new weather or a lost device clears the sky's derived state; the values then
// stop being valid and tell their dependants (the light), which read them again when next applied.
//
//   JPtr<JSunLight> sun = makeJ<JSunLight>(sky);   // sky: the node's ISunLightSky
//
// Contracts:
// - A value holds a counted reference to the sky node for its whole life, and is a dependant of
//   the sky's derived state while it is valid (never after its destruction).
// - JSunLight is built with ambient (0, 0, 0), diffuse and specular (1, 1, 1), then bound: the
//   transform to a JSunLightDirection, the diffuse colour to a JSunLightColor, the ambient to a
//   JSkyLightColor, and the specular colour to the same JSunLightColor when the sun angle at
//   construction is at most 85 degrees (compared with its sign), else to black for good.
// - A clone of a sun light is a plain directional light sharing the values as cloning provides; a
//   clone of a value refers to the same sky.
#pragma once

#include "engine/core/DependentObject.h"
#include "engine/core/Math.h"
#include "engine/light/Light_win.h"
#include "engine/scene/Node.h"
#include "engine/scene/Value.h"

namespace Tk3D {

// The sky's lighting as the sun light reads it.
struct CSunLighting {
    CMatrix sunDirection;
    CVector3f sunLight;
    CVector3f skyLight;
};

// What the sun light follows: the sky node gives it.
class ISunLightSky {
public:
    // The sky node itself: the values keep it alive.
    virtual JNode& sunLightSkyNode() = 0;
    // Cleared with the sky's derived state; the values are its dependants.
    virtual CDependentObject& sunLightDependency() = 0;
    // The sun angle in radians (0 at the zenith), evaluated where it is bound to a value.
    virtual float currentSunAngle() = 0;
    // Brings the derived state up to date and gives its lighting.
    virtual CSunLighting currentSunLighting() = 0;

protected:
    ~ISunLightSky() = default;
};

// The sun angle up to which a sun light built then has a specular colour: 85 degrees.
constexpr float kSunSpecularAngleLimit = 1.48352993f;

// The common part of the three values: the sky, the subscription and the copy.
template <class T>
class JSkyLightValue : public JAbstractValue<T> {
public:
    ~JSkyLightValue() override;

    void validate() override;
    void onInvalidate() override;
    void evaluate() override;

    ISunLightSky& sky() const { return *m_sky; }

protected:
    explicit JSkyLightValue(ISunLightSky& sky);
    JSkyLightValue(const JSkyLightValue& source, CloneMap* map);
    // The part of the sky's lighting this value copies.
    virtual T copyOf(const CSunLighting& lighting) const = 0;

private:
    void unsubscribe();

    JPtr<JNode> m_skyNode;
    ISunLightSky* m_sky;
    bool m_subscribed = false;
};

class JSunLightDirection : public JSkyLightValue<CMatrix> {
public:
    TK3D_ALIGNED_NEW
    explicit JSunLightDirection(ISunLightSky& sky) : JSkyLightValue(sky) {}
    JSunLightDirection(const JSunLightDirection& source, CloneMap* map) : JSkyLightValue(source, map) {}
    TK3D_SCENE_CLONE(JSunLightDirection)

protected:
    CMatrix copyOf(const CSunLighting& lighting) const override { return lighting.sunDirection; }
};

class JSunLightColor : public JSkyLightValue<CVector3f> {
public:
    explicit JSunLightColor(ISunLightSky& sky) : JSkyLightValue(sky) {}
    JSunLightColor(const JSunLightColor& source, CloneMap* map) : JSkyLightValue(source, map) {}
    TK3D_SCENE_CLONE(JSunLightColor)

protected:
    CVector3f copyOf(const CSunLighting& lighting) const override { return lighting.sunLight; }
};

class JSkyLightColor : public JSkyLightValue<CVector3f> {
public:
    explicit JSkyLightColor(ISunLightSky& sky) : JSkyLightValue(sky) {}
    JSkyLightColor(const JSkyLightColor& source, CloneMap* map) : JSkyLightValue(source, map) {}
    TK3D_SCENE_CLONE(JSkyLightColor)

protected:
    CVector3f copyOf(const CSunLighting& lighting) const override { return lighting.skyLight; }
};

class JSunLight : public JDirectionalLight {
public:
    explicit JSunLight(ISunLightSky& sky);
};

} // namespace Tk3D
