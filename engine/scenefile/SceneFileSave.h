// Saving a scene as a scene file: the external-reference block with the names of what the file
// refers to instead of holding it, then the scene body (SceneWriter.h). The whole file is made in
// memory first; the file itself is written only after that succeeded, through a temporary file
// that replaces the old one, so a failed save leaves no file and an old file as it was.
//
//   CSceneExternals names;
//   names.add(material->getEffect(), "felt.fx");   // looked up in "shaders" when read
//   names.add(texture, "textures\\felt.dds");
//   names.add(wave, "Sound\\click.wav");
//   names.add(roomNode, "Models\\room.scn");        // written as a reference to that scene file
//   saveSceneFile("Models\\table.scn", *scene, names);
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/scenefile/SceneWriter.h"

namespace Tk3D {

// The external-reference block being made, and the map from objects to their names' offsets.
class CSceneExternals {
public:
    // Stores `object` by `name`. A name given again is stored once; an object given again is
    // stored by its last name. An empty name, or one with a zero byte inside, throws
    // std::invalid_argument (the reader could not find it).
    void add(const JClass* object, const std::string& name);

    // The block: its byte size (this word included) as a u32, then the names, each ended by a
    // zero byte, in the order they were first given.
    std::vector<uint8_t> block() const;
    const CExternalReferenceMap& offsets() const { return m_offsets; }

private:
    std::vector<std::string> m_names;
    std::map<std::string, int32_t> m_offsetOfName;
    CExternalReferenceMap m_offsets;
    uint32_t m_blockSize = 4;
};

// The bytes of the whole scene file.
std::vector<uint8_t> sceneFileBytes(const JScene& scene, const CSceneExternals& externals);
// Writes the scene file at `path`. Errors of the writer (std::runtime_error) leave no file, a
// failed file write raises CFileWriteError (engine/core/FileReplace.h).
void saveSceneFile(const std::string& path, const JScene& scene, const CSceneExternals& externals);

} // namespace Tk3D
