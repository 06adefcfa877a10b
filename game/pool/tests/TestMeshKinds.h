// Host stand-ins for the scene kinds whose classes need a device, so that host tests read the same
// scene files as the game: a model group becomes a CTestMeshNode with the triangles of its data
// block and its materials (cloned as a model group clones them), an effect material a
// CTestMaterial that remembers its effect, texture maps and how the ball class dressed it.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/Group.h"
#include "engine/scene/SceneGraphObject.h"

namespace Tk3D::Testing {

class CTestMaterial : public JNodeComponent {
public:
    CTestMaterial() = default;
    CTestMaterial(const CTestMaterial& source, CloneMap* map)
        : JNodeComponent(source, map), effect(source.effect), textureMaps(source.textureMaps),
          mainTexture(source.mainTexture), dressed(source.dressed)
    {
    }
    TK3D_SCENE_CLONE(CTestMaterial)

    std::string effect;                   // the effect's resource name
    std::vector<std::string> textureMaps; // the names of its texture maps
    std::string mainTexture;              // the image the ball class gave "mainMap"
    int dressed = 0;                      // how often a ball class dressed it
};

// A model group's data: the triangles of its block, read when the data record is configured.
class CTestMeshData : public JClass {
public:
    std::vector<CVector3f> triangles;
};

class CTestMeshNode : public JGroup {
public:
    CTestMeshNode() = default;
    CTestMeshNode(const CTestMeshNode& source, CloneMap* map);
    TK3D_SCENE_CLONE(CTestMeshNode)

    bool collectStaticTriangles(std::vector<CVector3f>& corners) override;
    void computeBounds(CBoundingBoxf& box) override;

    // Three corners per triangle, in the node's space: the data's, then the node's own.
    JPtr<CTestMeshData> data;
    std::vector<CVector3f> triangles;
    std::vector<JPtr<CTestMaterial>> materials;
};

// Registers the stand-ins with the scene builder (host tests; call again after a reset).
void installTestMeshKinds();

} // namespace Tk3D::Testing
