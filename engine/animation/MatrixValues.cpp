/*
 * Computes matrices from other values: a transform from position, rotation, scale and shear, a
 * product of two matrices, and a 2D form of a 3D matrix. The three classes share one cycle:
 * validate links the inputs, evaluate reads them and stores the result, and onInvalidate removes
 * the links. An input added to one of them therefore needs a line in the link, unlink and clone
 * steps alike.
 */
#include "engine/animation/MatrixValues.h"

#include "engine/animation/ValueInputs.h"

namespace Tk3D {

// ---- JPRSTransform ------------------------------------------------------------------------------

JPRSTransform::JPRSTransform()
    : m_position(CVector3f(0, 0, 0)), m_rotation(CQuaternionf::identity()), m_scale(CVector3f(1, 1, 1)),
      m_shear(CVector3f(0, 0, 0))
{
}

JPRSTransform::JPRSTransform(const JPRSTransform& source, CloneMap* map) : JAbstractValue<CMatrix>(source, map)
{
    m_position.cloneFrom(source.m_position, map);
    m_rotation.cloneFrom(source.m_rotation, map);
    m_scale.cloneFrom(source.m_scale, map);
    m_shear.cloneFrom(source.m_shear, map);
}

void JPRSTransform::validate()
{
    linkInput(m_position, this);
    linkInput(m_rotation, this);
    linkInput(m_scale, this);
    linkInput(m_shear, this);
}

void JPRSTransform::onInvalidate()
{
    // unlinkInput works on the object a property holds at this moment, so this has to run while
    // the properties still hold the objects that validate linked.
    if (!isExiting()) {
        unlinkInput(m_position, this);
        unlinkInput(m_rotation, this);
        unlinkInput(m_scale, this);
        unlinkInput(m_shear, this);
    }
    JAbstractValue<CMatrix>::onInvalidate();
}

void JPRSTransform::evaluate()
{
    validateIfChanged();
    setValid(true);
    const CQuaternionf q = m_rotation.get();
    const CVector3f p = m_position.get();
    const CVector3f h = m_shear.get();
    const CVector3f s = m_scale.get();
    // Points are row vectors, so the leftmost factor acts first. The position comes last and is
    // neither scaled nor rotated.
    m_value = scaleShear(s, h) * CMatrix::rotationQuaternion(q) * CMatrix::translation(p.x, p.y, p.z);
}

CMatrix JPRSTransform::scaleShear(const CVector3f& s, const CVector3f& h)
{
    // Each shear component couples the two other axes: h.z joins x and y, h.y joins x and z, h.x
    // joins y and z. With scale 1 and shear (0, 0, 0.5), the point (1, 0, 0) becomes (1, 0.5, 0)
    // and (0, 1, 0) becomes (0.5, 1, 0).
    return {s.x, h.z, h.y, 0, //
            h.z, s.y, h.x, 0, //
            h.y, h.x, s.z, 0, //
            0,   0,   0,   1};
}

// ---- JMulValue<CMatrix, CMatrix, CMatrix> -------------------------------------------------------

JMulValue<CMatrix, CMatrix, CMatrix>::JMulValue(const CMatrix& left, const CMatrix& right)
    : m_left(left), m_right(right)
{
}

JMulValue<CMatrix, CMatrix, CMatrix>::JMulValue(const JMulValue& source, CloneMap* map)
    : JAbstractValue<CMatrix>(source, map)
{
    m_left.cloneFrom(source.m_left, map);
    m_right.cloneFrom(source.m_right, map);
}

void JMulValue<CMatrix, CMatrix, CMatrix>::validate()
{
    linkInput(m_left, this);
    linkInput(m_right, this);
}

void JMulValue<CMatrix, CMatrix, CMatrix>::onInvalidate()
{
    if (!isExiting()) {
        unlinkInput(m_left, this);
        unlinkInput(m_right, this);
    }
    JAbstractValue<CMatrix>::onInvalidate();
}

void JMulValue<CMatrix, CMatrix, CMatrix>::evaluate()
{
    validateIfChanged();
    setValid(true);
    const CMatrix right = m_right.get();
    const CMatrix left = m_left.get();
    m_value = left * right;
}

// ---- JConvertTransform3D2D ----------------------------------------------------------------------

JConvertTransform3D2D::JConvertTransform3D2D(const CMatrix& source) : m_source(source) {}

JConvertTransform3D2D::JConvertTransform3D2D(const JConvertTransform3D2D& source, CloneMap* map)
    : JAbstractValue<CMatrix>(source, map)
{
    m_source.cloneFrom(source.m_source, map);
}

void JConvertTransform3D2D::validate()
{
    linkInput(m_source, this);
}

void JConvertTransform3D2D::onInvalidate()
{
    if (!isExiting())
        unlinkInput(m_source, this);
    JAbstractValue<CMatrix>::onInvalidate();
}

void JConvertTransform3D2D::evaluate()
{
    validateIfChanged();
    setValid(true);
    m_value = convert(m_source.get());
}

CMatrix JConvertTransform3D2D::convert(const CMatrix& m)
{
    // A 2D point enters as (x, y, 1), so row 2 is what gets added to it. If rows 0 and 1 are those
    // of the identity and row 3 is (5, 7, 0, 1), row 2 becomes (5, 7, 1, 0) and the point (2, 3,
    // 1) maps to (7, 10, 1). The source's own row 2 and its z translation are dropped.
    CMatrix r = m;
    r.m[2][0] = m.m[3][0];
    r.m[2][1] = m.m[3][1];
    r.m[2][2] = m.m[3][3];
    r.m[2][3] = 0;
    r.m[3][0] = 0;
    r.m[3][1] = 0;
    r.m[3][2] = 0;
    r.m[3][3] = 1;
    return r;
}

} // namespace Tk3D
