/*
 * Binds a directional light to values copied from the sky's derived state. A value subscribes to
 * that state in validate, copies its part in evaluate, and leaves again on invalidation or
 * destruction; m_subscribed keeps the removal from running without a subscription.
 */
#include "engine/sky/SunLight_win.h"

namespace Tk3D {

template <class T>
JSkyLightValue<T>::JSkyLightValue(ISunLightSky& sky) : m_skyNode(&sky.sunLightSkyNode()), m_sky(&sky)
{
}

template <class T>
JSkyLightValue<T>::JSkyLightValue(const JSkyLightValue& source, CloneMap* map)
    : JAbstractValue<T>(source, map), m_skyNode(source.m_skyNode), m_sky(source.m_sky)
{
}

template <class T>
JSkyLightValue<T>::~JSkyLightValue()
{
    // The sky outlives this value (it is held here), and must not keep a pointer to it.
    unsubscribe();
}

template <class T>
void JSkyLightValue<T>::unsubscribe()
{
    if (m_subscribed)
        CDependentObject::removeDependant(m_sky->sunLightDependency(), this);
    m_subscribed = false;
}

template <class T>
void JSkyLightValue<T>::validate()
{
    JAbstractValue<T>::validate();
    CDependentObject::addDependant(m_sky->sunLightDependency(), this);
    m_subscribed = true;
    evaluate();
}

template <class T>
void JSkyLightValue<T>::onInvalidate()
{
    if (!isExiting())
        unsubscribe();
    JAbstractValue<T>::onInvalidate();
}

template <class T>
void JSkyLightValue<T>::evaluate()
{
    this->validateIfChanged();
    this->m_value = copyOf(m_sky->currentSunLighting());
    this->setValid(true);
}

// The member bodies are visible only in this file, so a value of another type needs its own
// instantiation here.
template class JSkyLightValue<CMatrix>;
template class JSkyLightValue<CVector3f>;

JSunLight::JSunLight(ISunLightSky& sky) : JDirectionalLight(CVector3f(0, 0, 0), CVector3f(1, 1, 1), CVector3f(1, 1, 1))
{
    // Kept in a variable because the diffuse and specular colours share this one value.
    JPtr<JSunLightColor> sunColour = makeJ<JSunLightColor>(sky);
    setTransformValue(makeJ<JSunLightDirection>(sky).get());
    setDiffuseValue(sunColour.get());
    if (sky.currentSunAngle() <= kSunSpecularAngleLimit)
        setSpecularValue(sunColour.get());
    else
        setSpecular(CVector3f(0, 0, 0));
    setAmbientValue(makeJ<JSkyLightColor>(sky).get());
}

} // namespace Tk3D
