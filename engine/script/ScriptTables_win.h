// The script tables of the scene-graph classes, the animated values, the fixed-function material and
// the constant values of the math and Direct3D record types. The classes live in their own
// libraries; their members live here and are bound to the classes by bindScriptTables(), which the
// engine object runs when it is made.
#pragma once

#include "engine/core/JComClass_win.h"

namespace Tk3D {

const CDispatchTable& sceneGraphObjectTable(); // JSceneGraphObject: Name
const CDispatchTable& nodeComponentTable();    // JNodeComponent: duplicateOnClone
const CDispatchTable& nodeTable();             // JNode: Transform
const CDispatchTable& groupTable();            // JGroup: addChild
const CDispatchTable& cameraTable();           // JCamera
const CDispatchTable& sceneTable();            // JScene: getNamedNode

const CDispatchTable& alphaTable();                // JAlpha: its five parameters
const CDispatchTable& prsTransformTable();         // JPRSTransform: Position, Rotation, Scale, Shear
const CDispatchTable& convertTransform3D2DTable(); // JConvertTransform3D2D: Source
const CDispatchTable& fixedMaterialTable();        // JMaterial: its colours, Glossiness, Opacity
// JModelTextureMap: Texture, MagFilter, MinFilter, MipFilter, WrapModeU, WrapModeV,
// CoordTransformFlags and CoordSource, all properties.
const CDispatchTable& textureMapTable();
const CDispatchTable& imageSequenceTable();   // JImageSequence: Alpha
const CDispatchTable& noiseControllerTable(); // J3DNoiseController: Input

const CDispatchTable& matrixValueTable();           // JValue<CMatrix>
const CDispatchTable& vector3ValueTable();          // JValue<CVector3<float>>
const CDispatchTable& quaternionValueTable();       // JValue<CQuaternion<float>>
const CDispatchTable& colourValueTable();           // JValue<D3DCOLORVALUE>
const CDispatchTable& materialValueTable();         // JValue<D3DMATERIAL9>
const CDispatchTable& vertexBufferDescValueTable(); // JValue<D3DVERTEXBUFFER_DESC>

// Binds every table above to its class, bases first. Running it again changes nothing.
void bindScriptTables();

} // namespace Tk3D
