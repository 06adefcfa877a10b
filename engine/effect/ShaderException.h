// The exception of every effect and effect-material error. When the object concerned has a name,
// the message is that name in double quotes, one space, then the text.
#pragma once

#include <stdexcept>
#include <string>

namespace Tk3D {

class JSceneGraphObject;

class CShaderException : public std::runtime_error {
public:
    CShaderException(const JSceneGraphObject* object, const std::string& message);

    static std::string compose(const JSceneGraphObject* object, const std::string& message);
};

} // namespace Tk3D
