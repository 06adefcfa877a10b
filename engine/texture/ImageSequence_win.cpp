/*
 * Yields the texture of one image out of a list, picked by a float value. validate() subscribes
 * the sequence to Alpha and to the images, and onInvalidate() undoes exactly those subscriptions,
 * so the two must walk the same inputs. evaluate() runs the pending validation, picks the image
 * through imageIndex() and stores its texture in m_value.
 */
#include "engine/texture/ImageSequence_win.h"

#include <cassert>

namespace Tk3D {

JImageSequence::JImageSequence() : m_alpha(0.0f) {}

JImageSequence::JImageSequence(JAbstractValue<float>* alpha, JTextureValue* const* images, std::size_t count)
    : m_alpha(0.0f, alpha)
{
    assert(alpha && "an image sequence needs an Alpha value");
    setImages(images, count);
}

JImageSequence::JImageSequence(const JImageSequence& source, CloneMap* map) : JTextureValue(source, map)
{
    m_alpha.cloneFrom(source.m_alpha, map);
    m_images.reserve(source.m_images.size());
    for (const JPtr<JTextureValue>& image : source.m_images)
        m_images.push_back(cloneComponent<JTextureValue>(image.get(), map));
}

void JImageSequence::setImages(JTextureValue* const* images, std::size_t count)
{
    invalidate(); // leaves the old images' dependant sets first
    m_images.assign(images, images + count);
}

std::size_t JImageSequence::imageIndex(float alpha, std::size_t count)
{
    // With 4 images, Alpha 0.6 gives 2.4 and so image 2; Alpha 1 gives 4, which the upper test
    // turns into image 3.
    const float position = alpha * float(count);
    if (!(position >= 1.0f)) // below the second image, and NaN
        return 0;
    // Must come before the cast, because converting a float too large for the integer type is
    // undefined.
    if (position >= float(count))
        return count - 1;
    return std::size_t(position);
}

void JImageSequence::validate()
{
    JTextureValue::validate();
    assert(!m_images.empty() && "an image sequence needs images");
    if (JAbstractValue<float>* alpha = m_alpha.object())
        CDependentObject::addDependant(alpha->dependency(), this);
    for (const JPtr<JTextureValue>& image : m_images)
        if (image)
            CDependentObject::addDependant(image->dependency(), this);
}

void JImageSequence::unlinkInputs()
{
    if (JAbstractValue<float>* alpha = m_alpha.object())
        CDependentObject::removeDependant(alpha->dependency(), this);
    // Null entries are allowed in the list and are skipped here just as in validate().
    for (const JPtr<JTextureValue>& image : m_images)
        if (image)
            CDependentObject::removeDependant(image->dependency(), this);
}

void JImageSequence::onInvalidate()
{
    if (!isExiting())
        unlinkInputs();
    JTextureValue::onInvalidate();
}

void JImageSequence::setChanged(bool changed)
{
    JTextureValue::setChanged(changed);
    for (const JPtr<JTextureValue>& image : m_images)
        if (image)
            image->setChanged(changed);
}

void JImageSequence::evaluate()
{
    validateIfChanged();
    setValid(true);
    IDirect3DBaseTexture9* texture = nullptr;
    // With no images, or a null entry at the index, the value becomes a null texture.
    if (!m_images.empty())
        if (JTextureValue* image = m_images[imageIndex(m_alpha.get(), m_images.size())].get())
            texture = image->getInterface();
    m_value = ComPtr<IDirect3DBaseTexture9>(texture);
}

} // namespace Tk3D
