// Texture files of scenes and material descriptions. Programs install it once at start-up, beside
// installRenderSceneKinds, before the first scene or material is read.
#pragma once

namespace Tk3D {

// Every image resource becomes one JMappedImage, shared through the image cache (the image
// factory); texture-map records become JModelTextureMaps (six sampler words, the coordinate
// transform, the coordinate source and the texture bound as shared), and the scene writer writes
// JModelTextureMaps as such records (their textures stored by name); a "texture" entry of a
// material description loads its file through the image cache. Installing again changes nothing.
void installTextureSceneKinds();

} // namespace Tk3D
