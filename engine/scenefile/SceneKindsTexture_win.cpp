/*
 * Supplies the image and texture-map side of scenes and material descriptions. Image files become
 * JMappedImage objects through the factory used by the image cache, and the loader for described
 * textures goes through that same cache. Texture-map records are read into JModelTextureMap
 * objects and written back from them field by field, in matching order.
 */
#include "engine/scenefile/SceneKindsTexture_win.h"

#include <string>

#include "engine/effectmaterial/Material2_win.h"
#include "engine/scenefile/SceneBuild.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/scenefile/SceneWriter.h"
#include "engine/texture/MappedImage_win.h"
#include "engine/texture/ModelTextureMap_win.h"

namespace Tk3D {

namespace {

using namespace SceneFile;

JPtr<JClass> makeImage(JMappedMemory* file)
{
    return JPtr<JClass>(new JMappedImage(file));
}

JPtr<JMaterialTexture> loadDescribedTexture(const std::string& file, const char* folder)
{
    // The value may be null or of a class that is no JMaterialTexture; dynamic_cast gives null for
    // both, and so does this function. The local pointer keeps the object referenced until the
    // result holds it.
    JPtr<JClass> value = loadTextureValue(file, folder);
    return JPtr<JMaterialTexture>(dynamic_cast<JMaterialTexture*>(value.get()));
}

JPtr<JClass> createTextureMap(CSceneBuild&, uint32_t)
{
    return JPtr<JClass>(new JModelTextureMap());
}

void configureTextureMap(CSceneBuild& build, JClass& object, uint32_t record)
{
    const TextureMapRecord& r = build.records().textureMaps[record];
    auto& map = static_cast<JModelTextureMap&>(object);
    // The index of each sampler word is its place in the record, so these six lines and the word
    // list in writeTextureMap have to change together.
    map.setMagFilter(r.sampler[0]);
    map.setMinFilter(r.sampler[1]);
    map.setMipFilter(r.sampler[2]);
    map.setWrapU(r.sampler[3]);
    map.setWrapV(r.sampler[4]);
    map.setCoordTransformFlags(r.sampler[5]);
    build.apply<CMatrix>(
        r.coordTransform, [&](const CMatrix& m) { map.setCoordTransform(m); },
        [&](JAbstractValue<CMatrix>* v) { map.setCoordTransformValue(v); });
    map.setCoordSource(r.coordSource);
    map.setTextureValue(build.objectAs<JTextureValue>(r.texture));
}

// The writer of the same record: the six sampler words, the transform (a constant in place, a
// bound value as its record, none as -1), the coordinate source and the texture by name.
void writeTextureMap(CSceneWriter& w, const JClass& object)
{
    const auto& map = static_cast<const JModelTextureMap&>(object);
    const TextureMapSettings& s = map.settings();
    for (uint32_t word : {s.magFilter, s.minFilter, s.mipFilter, s.wrapU, s.wrapV, s.coordTransformFlags})
        w.out().u32(word);
    w.writeValueOrConstant(map.coordTransformProperty());
    w.out().u32(s.coordSource);
    w.writeExternalRef(map.getTextureValue(), "texture");
}

} // namespace

void installTextureSceneKinds()
{
    // Fills the seam behind getMappedImage, which yields null until a factory is set.
    setMappedImageFactory(&makeImage);
    registerObjectKind(EntryKind::TextureMap, {&createTextureMap, &configureTextureMap});
    registerObjectWriter(EntryKind::TextureMap, typeid(JModelTextureMap), &writeTextureMap);
    setTextureLoader(&loadDescribedTexture);
}

} // namespace Tk3D
