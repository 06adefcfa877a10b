/*
 * Connects engine classes to the tables of members that scripts may use on them. One function
 * makes all the connections, fetching each table from its accessor and passing its address on
 * together with the class. The tables themselves are defined beside their handlers, so this is the
 * place where a new scriptable class is joined to its table.
 */
#include "engine/script/ScriptTables_win.h"

#include "engine/animation/Alpha.h"
#include "engine/animation/MatrixValues.h"
#include "engine/light/Light_win.h"
#include "engine/material/Material.h"
#include "engine/noise/NoiseController.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Value.h"
#include "engine/script/LightMembers_win.h"
#include "engine/texture/ImageSequence_win.h"
#include "engine/texture/ModelTextureMap_win.h"

namespace Tk3D {

// Has to run before scripts use these objects. A new class goes below the lines of its bases.
void bindScriptTables()
{
    // Bases before the classes derived from them: the class bound last answers.
    CDispatchTable::bindToClass<JSceneGraphObject>(&sceneGraphObjectTable());
    CDispatchTable::bindToClass<JNodeComponent>(&nodeComponentTable());
    CDispatchTable::bindToClass<JAlpha>(&alphaTable());
    CDispatchTable::bindToClass<JPRSTransform>(&prsTransformTable());
    CDispatchTable::bindToClass<JConvertTransform3D2D>(&convertTransform3D2DTable());
    CDispatchTable::bindToClass<JMaterial>(&fixedMaterialTable());
    CDispatchTable::bindToClass<JModelTextureMap>(&textureMapTable());
    CDispatchTable::bindToClass<JImageSequence>(&imageSequenceTable());
    CDispatchTable::bindToClass<J3DNoiseController>(&noiseControllerTable());
    CDispatchTable::bindToClass<JNode>(&nodeTable());
    CDispatchTable::bindToClass<JGroup>(&groupTable());
    CDispatchTable::bindToClass<JCamera>(&cameraTable());
    CDispatchTable::bindToClass<JScene>(&sceneTable());
    CDispatchTable::bindToClass<JLight>(&lightTable());
    // Directional and spot lights share one table, whereas point lights have their own.
    CDispatchTable::bindToClass<JDirectionalLight>(&emptyLightTable());
    CDispatchTable::bindToClass<JPointLight>(&pointLightTable());
    CDispatchTable::bindToClass<JSpotLight>(&emptyLightTable());
    // Each JValue instantiation is a class of its own and needs its own line; binding the matrix
    // value does nothing for the quaternion value.
    CDispatchTable::bindToClass<JValue<CMatrix>>(&matrixValueTable());
    CDispatchTable::bindToClass<JValue<CVector3f>>(&vector3ValueTable());
    CDispatchTable::bindToClass<JValue<CQuaternionf>>(&quaternionValueTable());
    CDispatchTable::bindToClass<JValue<D3DCOLORVALUE>>(&colourValueTable());
    CDispatchTable::bindToClass<JValue<D3DMATERIAL9>>(&materialValueTable());
    CDispatchTable::bindToClass<JValue<D3DVERTEXBUFFER_DESC>>(&vertexBufferDescValueTable());
}

} // namespace Tk3D
