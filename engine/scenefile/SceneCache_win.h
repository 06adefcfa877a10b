// Opening scenes by resource name: the scene cache (one scene per mapped file), the image cache
// (one texture value per mapped image file), and the reading of one scene file into engine
// objects with the file's data blocks handed out as windows of the mapped file. Works without a
// window or device: device resources are made on device events by the objects themselves.
#pragma once

#include <cstddef>
#include <string>

#include "engine/core/JClass.h"
#include "engine/resource/MappedMemory_win.h"
#include "engine/scene/Scene.h"

namespace Tk3D {

// openResource with the name and folder, then loadScene; a missing resource raises the resource
// search's error.
JPtr<JScene> openScene(const std::string& name, const char* folder = nullptr);
// The cached scene of the file, or the file read now and cached. A failed read leaves no entry. A
// file that includes itself through external-scene records, directly or through other files, is
// reported with std::runtime_error.
JScene* loadScene(JMappedMemory* file);
// Reads the whole file into a new scene (no cache).
JPtr<JScene> readSceneFile(JMappedMemory* file);

// The texture value of an image resource: openResource, then getMappedImage.
JPtr<JClass> loadTextureValue(const std::string& name, const char* folder);
// The cached texture value of the file, made by the image factory when absent. Null while no image
// factory is installed.
JClass* getMappedImage(JMappedMemory* file);

// Seams filled by the modules that own the classes: the texture value over an image file, and the
// layered-image reader that turns a file starting with "8BPS" into a scene.
using MappedImageFactory = JPtr<JClass> (*)(JMappedMemory* file);
void setMappedImageFactory(MappedImageFactory factory);
using LayeredImageSceneLoader = JPtr<JScene> (*)(JMappedMemory* file);
void setLayeredImageSceneLoader(LayeredImageSceneLoader loader);

// Entry counts of the caches (tests and reports).
std::size_t sceneCacheSize();
std::size_t imageCacheSize();

} // namespace Tk3D
