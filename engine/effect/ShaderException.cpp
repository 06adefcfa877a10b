/*
 * Builds error texts that start with the object's quoted name, so water.fx gives "water.fx" Shader
 * compile error; a null or unnamed object adds nothing.
 */
#include "engine/effect/ShaderException.h"

#include "engine/scene/SceneGraphObject.h"

namespace Tk3D {

std::string CShaderException::compose(const JSceneGraphObject* object, const std::string& message)
{
    if (!object || object->name().empty())
        return message;
    return "\"" + object->name() + "\" " + message;
}

CShaderException::CShaderException(const JSceneGraphObject* object, const std::string& message)
    : std::runtime_error(compose(object, message))
{
}

} // namespace Tk3D
