/*
 * Builds a D3DMATERIAL9 from six value properties and keeps it current as they change. Validation
 * links the material to each property's value, so a change there makes it stale, and the next
 * getValue runs evaluate to copy the properties in again. Invalidation takes the links down.
 * Reading from text goes through the same setters as code does, so it follows the same
 * copy-on-write rule.
 */
#include "engine/material/Material.h"

#include "engine/animation/ValueInputs.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {

namespace {

// Leaves alpha alone: validate zeroes it for three of the colours, and evaluate puts the opacity
// in the diffuse one.
void setColour(D3DCOLORVALUE& out, const CVector3f& colour)
{
    out.r = colour.x;
    out.g = colour.y;
    out.b = colour.z;
}

CVector3f vectorOf(const float (&v)[3])
{
    return {v[0], v[1], v[2]};
}

} // namespace

JMaterial::JMaterial()
    : m_ambient(CVector3f(1, 1, 1)), m_diffuse(CVector3f(1, 1, 1)), m_specular(CVector3f(0, 0, 0)), m_glossiness(0.0f),
      m_emissive(CVector3f(0, 0, 0)), m_opacity(1.0f)
{
}

JMaterial::JMaterial(const JMaterial& source, CloneMap* map) : JAbstractValue<D3DMATERIAL9>(source, map)
{
    m_ambient.cloneFrom(source.m_ambient, map);
    m_diffuse.cloneFrom(source.m_diffuse, map);
    m_specular.cloneFrom(source.m_specular, map);
    m_glossiness.cloneFrom(source.m_glossiness, map);
    m_emissive.cloneFrom(source.m_emissive, map);
    m_opacity.cloneFrom(source.m_opacity, map);
}

void JMaterial::validate()
{
    linkInput(m_ambient, this);
    linkInput(m_diffuse, this);
    linkInput(m_specular, this);
    linkInput(m_glossiness, this);
    linkInput(m_emissive, this);
    linkInput(m_opacity, this);
    m_value.Ambient.a = 0;
    m_value.Specular.a = 0;
    m_value.Emissive.a = 0;
}

void JMaterial::onInvalidate()
{
    // Mirrors the links made in validate, but is skipped while the object is exiting; the base
    // class step runs either way.
    if (!isExiting()) {
        unlinkInput(m_ambient, this);
        unlinkInput(m_diffuse, this);
        unlinkInput(m_specular, this);
        unlinkInput(m_glossiness, this);
        unlinkInput(m_emissive, this);
        unlinkInput(m_opacity, this);
    }
    JAbstractValue<D3DMATERIAL9>::onInvalidate();
}

void JMaterial::evaluate()
{
    // Must come first: it makes the input links and zeroes the fixed alphas that the copies below
    // do not write.
    validateIfChanged();
    setValid(true);
    setColour(m_value.Ambient, m_ambient.get());
    setColour(m_value.Diffuse, m_diffuse.get());
    m_value.Diffuse.a = m_opacity.get();
    setColour(m_value.Specular, m_specular.get());
    m_value.Power = m_glossiness.get();
    setColour(m_value.Emissive, m_emissive.get());
}

void JMaterial::readMaterialProperty(CStructuredDataText& text)
{
    // Material texts list their keys in this order; each key is tried once, in turn, so a key
    // written out of order is left for the caller.
    float v[3];
    // The combined key rules out the separate ones. v is read only after a successful match, so it
    // needs no initial value.
    if (text.readNamedVector3("AmbientAndDiffuse", v)) {
        setAmbient(vectorOf(v));
        setDiffuse(vectorOf(v));
    } else {
        if (text.readNamedVector3("Ambient", v))
            setAmbient(vectorOf(v));
        if (text.readNamedVector3("Diffuse", v))
            setDiffuse(vectorOf(v));
    }
    if (text.readNamedVector3("Emissive", v))
        setEmissive(vectorOf(v));
    float f;
    // Glossiness is tried before Opacity. For "Opacity 0.5 Glossiness 3" this test fails, the next
    // one reads 0.5, and Glossiness stays as the current token.
    if (text.readFloatIf("Glossiness", f))
        setGlossiness(f);
    if (text.readFloatIf("Opacity", f))
        setOpacity(f);
    if (text.readNamedVector3("Specular", v))
        setSpecular(vectorOf(v));
}

} // namespace Tk3D
