// Matrix values composed from other values (row-vector convention: in A x B a point is transformed
// by A first):
//   JPRSTransform                        scale-and-shear, then rotation, then translation
//   JMulValue<CMatrix,CMatrix,CMatrix>   the product left x right of two matrix values
//   JConvertTransform3D2D                a 3D transform in the homogeneous 3x3 form of 2D coordinates
#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Value.h"

namespace Tk3D {

class JPRSTransform : public JAbstractValue<CMatrix> {
public:
    TK3D_ALIGNED_NEW

    // Position (0, 0, 0), no rotation, scale (1, 1, 1), no shear; all private.
    JPRSTransform();
    JPRSTransform(const JPRSTransform& source, CloneMap* map);
    TK3D_SCENE_CLONE(JPRSTransform)

    void setPosition(const CVector3f& position) { m_position.set(*this, position); }
    void setRotation(const CQuaternionf& rotation) { m_rotation.set(*this, rotation); }
    void setScale(const CVector3f& scale) { m_scale.set(*this, scale); }
    void setShear(const CVector3f& shear) { m_shear.set(*this, shear); }
    void setPositionValue(JAbstractValue<CVector3f>* position) { m_position.bind(*this, position); }
    void setRotationValue(JAbstractValue<CQuaternionf>* rotation) { m_rotation.bind(*this, rotation); }
    void setScaleValue(JAbstractValue<CVector3f>* scale) { m_scale.bind(*this, scale); }
    void setShearValue(JAbstractValue<CVector3f>* shear) { m_shear.bind(*this, shear); }

    const CValueProperty<CVector3f>& position() const { return m_position; }
    const CValueProperty<CQuaternionf>& rotation() const { return m_rotation; }
    const CValueProperty<CVector3f>& scale() const { return m_scale; }
    const CValueProperty<CVector3f>& shear() const { return m_shear; }

    void validate() override;
    void onInvalidate() override;
    void evaluate() override;

    // The symmetric scale-and-shear matrix: the scale on the diagonal, the shear mirrored around it.
    static CMatrix scaleShear(const CVector3f& scale, const CVector3f& shear);

private:
    CValueProperty<CVector3f> m_position;
    CValueProperty<CQuaternionf> m_rotation;
    CValueProperty<CVector3f> m_scale;
    CValueProperty<CVector3f> m_shear;
};

template <class Result, class Left, class Right>
class JMulValue;

template <>
class JMulValue<CMatrix, CMatrix, CMatrix> : public JAbstractValue<CMatrix> {
public:
    TK3D_ALIGNED_NEW

    // Each operand held in a new private constant.
    JMulValue(const CMatrix& left, const CMatrix& right);
    JMulValue(const JMulValue& source, CloneMap* map);
    TK3D_SCENE_CLONE(JMulValue)

    void setLeft(const CMatrix& left) { m_left.set(*this, left); }
    void setRight(const CMatrix& right) { m_right.set(*this, right); }
    void setLeftValue(JAbstractValue<CMatrix>* left) { m_left.bind(*this, left); }
    void setRightValue(JAbstractValue<CMatrix>* right) { m_right.bind(*this, right); }

    const CValueProperty<CMatrix>& left() const { return m_left; }
    const CValueProperty<CMatrix>& right() const { return m_right; }

    void validate() override;
    void onInvalidate() override;
    void evaluate() override;

private:
    CValueProperty<CMatrix> m_left;
    CValueProperty<CMatrix> m_right;
};

class JConvertTransform3D2D : public JAbstractValue<CMatrix> {
public:
    TK3D_ALIGNED_NEW

    // The source held in a new private constant.
    explicit JConvertTransform3D2D(const CMatrix& source);
    JConvertTransform3D2D(const JConvertTransform3D2D& source, CloneMap* map);
    TK3D_SCENE_CLONE(JConvertTransform3D2D)

    void setSource(const CMatrix& source) { m_source.set(*this, source); }
    void setSourceValue(JAbstractValue<CMatrix>* source) { m_source.bind(*this, source); }
    const CValueProperty<CMatrix>& source() const { return m_source; }

    void validate() override;
    void onInvalidate() override;
    void evaluate() override;

    // The translation moves from row 3 to row 2 (with M[3][3] as the homogeneous scale) and row 3
    // becomes (0, 0, 0, 1); rows 0 and 1 are kept.
    static CMatrix convert(const CMatrix& m);

private:
    CValueProperty<CMatrix> m_source;
};

} // namespace Tk3D
