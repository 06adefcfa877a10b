// The material description text: an effect file name, optionally "GouraudLighting" with a
// fixed-function material (a file name or a section written in place), then parameter groups
// "texture", "float", "float3" and "float4", each one entry or a section of entries. The reader
// hands what it reads to a target; the effect material is the real one. Portable.
#pragma once

#include <string>

#include "engine/core/JClass.h"
#include "engine/core/Math.h"

namespace Tk3D {

class CStructuredDataText;
class JMaterial;

class IMaterialDescriptionTarget {
public:
    virtual ~IMaterialDescriptionTarget() = default;
    virtual void setEffectFile(const std::string& name) = 0;
    // The fixed-function material, read in place.
    virtual void setMaterial(JMaterial* material) = 0;
    // The fixed-function material, named by its description file.
    virtual void setMaterialFile(const std::string& name) = 0;
    virtual void setTextureFile(const std::string& parameter, const std::string& file) = 0;
    virtual void setFloat(const std::string& parameter, float value) = 0;
    virtual void setVector(const std::string& parameter, const CVector3f& value) = 0;
    virtual void setVector4(const std::string& parameter, const CVector4f& value) = 0;
    // A group keyword that is none of the four; must throw.
    [[noreturn]] virtual void unknownParameterType() = 0;
};

// Reads one description in place, up to the end of the enclosing section or of the text.
void readMaterialDescription(CStructuredDataText& text, IMaterialDescriptionTarget& target);

// Four floats, either inside a section of their own or as four elements in a row.
void readVector4Section(CStructuredDataText& text, float (&out)[4]);

} // namespace Tk3D
