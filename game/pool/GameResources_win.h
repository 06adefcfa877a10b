// The game's data on Windows: the engine's resource search and scene cache, the Storage folder
// beside the program, and ball materials given the ball effect and their "pool_tex" image.
#pragma once

#include "engine/core/Math.h"
#include "engine/effectmaterial/Material2_win.h"
#include "game/pool/GameResources.h"

namespace Tk3D {

class CEngineGameResources : public IGameResources {
public:
    JPtr<CResourceBytes> open(const std::string& name, const char* folder) override;
    bool exists(const std::string& name, const char* folder) override;
    void forget(const std::string& name) override;
    JPtr<JScene> openScene(const std::string& name, const char* folder) override;
    // "storage\<file>", relative to the program's folder (the current directory).
    std::string storagePath(const std::string& fileName) override;
    // The material (a JMaterial2) gets the effect "ball.fx" of "shaders"; when the image exists in
    // "pool_tex", its texture map "mainMap" is replaced by a copy that shows the image (a material
    // without "mainMap" is then an error). With a room reflection set, the material also gets its
    // map as the texture "roomMap" and its space as the matrix "worldToRoomMap", with which the
    // ball effect reflects the room (without them it paints one).
    void dressBallMaterial(JSceneGraphObject& material, const std::string& textureName) override;
};

// The one instance, installed as the game's resources.
void installEngineGameResources();

// The room reflection of the balls dressed from now on: an environment map of the room (a paraboloid
// map, ball.fx reads it so) and the matrix from world space into the map's space. The world sets it
// when it makes its map and clears it (null) when it goes; ball materials dressed before keep theirs.
void setBallRoomReflection(JMaterialTexture* map, const CMatrix& worldToMap);

} // namespace Tk3D
