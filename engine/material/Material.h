// JMaterial: the fixed-function material value. Its D3DMATERIAL9 is assembled from six animatable
// properties (four colours and two numbers), each a value property that may be a constant, a keyed
// path or any other value. Material description texts fill one with readMaterialProperty.
#pragma once

#include "engine/core/D3DTypes.h"
#include "engine/core/Math.h"
#include "engine/scene/Value.h"

namespace Tk3D {

class CStructuredDataText;

class JMaterial : public JAbstractValue<D3DMATERIAL9> {
public:
    // Ambient and diffuse (1, 1, 1), specular (0, 0, 0), glossiness 0, emissive (0, 0, 0),
    // opacity 1; all private.
    JMaterial();
    JMaterial(const JMaterial& source, CloneMap* map);
    TK3D_SCENE_CLONE(JMaterial)

    // Copy-on-write setters.
    void setAmbient(const CVector3f& colour) { m_ambient.set(*this, colour); }
    void setDiffuse(const CVector3f& colour) { m_diffuse.set(*this, colour); }
    void setSpecular(const CVector3f& colour) { m_specular.set(*this, colour); }
    void setGlossiness(float glossiness) { m_glossiness.set(*this, glossiness); }
    void setEmissive(const CVector3f& colour) { m_emissive.set(*this, colour); }
    void setOpacity(float opacity) { m_opacity.set(*this, opacity); }

    // Binding setters (the value is held shared).
    void setAmbientValue(JAbstractValue<CVector3f>* value) { m_ambient.bind(*this, value); }
    void setDiffuseValue(JAbstractValue<CVector3f>* value) { m_diffuse.bind(*this, value); }
    void setSpecularValue(JAbstractValue<CVector3f>* value) { m_specular.bind(*this, value); }
    void setGlossinessValue(JAbstractValue<float>* value) { m_glossiness.bind(*this, value); }
    void setEmissiveValue(JAbstractValue<CVector3f>* value) { m_emissive.bind(*this, value); }
    void setOpacityValue(JAbstractValue<float>* value) { m_opacity.bind(*this, value); }

    const CValueProperty<CVector3f>& ambient() const { return m_ambient; }
    const CValueProperty<CVector3f>& diffuse() const { return m_diffuse; }
    const CValueProperty<CVector3f>& specular() const { return m_specular; }
    const CValueProperty<float>& glossiness() const { return m_glossiness; }
    const CValueProperty<CVector3f>& emissive() const { return m_emissive; }
    const CValueProperty<float>& opacity() const { return m_opacity; }

    // Links to the six property values; the alpha of Ambient, Specular and Emissive is always 0.
    void validate() override;
    void onInvalidate() override;
    // Copies the properties into the material: ambient, diffuse, opacity (the diffuse alpha),
    // specular, glossiness (the power), emissive.
    void evaluate() override;

    // Reads the optional keys of a material section from `text` and assigns them (copy-on-write).
    // The keys are tried once each, in this fixed order, and only while they come in it:
    //   "AmbientAndDiffuse" <3-vector>, else "Ambient" <3-vector> then "Diffuse" <3-vector>;
    //   "Emissive" <3-vector>; "Glossiness" <float>; "Opacity" <float>; "Specular" <3-vector>.
    // A key out of this order stays unread for the caller. Names compare without regard to case; a
    // 3-vector is three floats, optionally in braces. A malformed value after a recognised key
    // raises the text reader's exception.
    void readMaterialProperty(CStructuredDataText& text);

private:
    CValueProperty<CVector3f> m_ambient;
    CValueProperty<CVector3f> m_diffuse;
    CValueProperty<CVector3f> m_specular;
    CValueProperty<float> m_glossiness;
    CValueProperty<CVector3f> m_emissive;
    CValueProperty<float> m_opacity;
};

} // namespace Tk3D
