// A description target that writes down what the reader hands it, one line per call.
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/effectmaterial/MaterialDescription.h"
#include "engine/material/Material.h"

namespace Tk3D::Testing {

// Turns a reader's calls into text lines in the order they arrive, so a test can compare a whole
// description with a list of strings. Numbers go through a default stream: 0.5 is written as 0.5,
// 1.0 as 1, with six significant digits at most.
class RecordingTarget : public IMaterialDescriptionTarget {
public:
    std::vector<std::string> calls;
    // A counted reference to the last material handed over, which keeps it alive so that a test
    // can look at values the log line leaves out.
    JPtr<JMaterial> material;

    void setEffectFile(const std::string& name) override { calls.push_back("effect " + name); }
    // The material must not be null, as its value is read at once. The line holds red, green and
    // blue of the diffuse colour; alpha and the other terms are reached through the kept material.
    void setMaterial(JMaterial* m) override
    {
        material = m;
        const D3DMATERIAL9& v = m->getValue();
        std::ostringstream s;
        s << "material diffuse " << v.Diffuse.r << " " << v.Diffuse.g << " " << v.Diffuse.b;
        calls.push_back(s.str());
    }
    // Logs the name without loading the file, so the kept material stays as it was.
    void setMaterialFile(const std::string& name) override { calls.push_back("material file " + name); }
    void setTextureFile(const std::string& p, const std::string& file) override
    {
        calls.push_back("texture " + p + " " + file);
    }
    void setFloat(const std::string& p, float v) override
    {
        std::ostringstream s;
        s << "float " << p << " " << v;
        calls.push_back(s.str());
    }
    void setVector(const std::string& p, const CVector3f& v) override
    {
        std::ostringstream s;
        s << "float3 " << p << " " << v.x << " " << v.y << " " << v.z;
        calls.push_back(s.str());
    }
    void setVector4(const std::string& p, const CVector4f& v) override
    {
        std::ostringstream s;
        s << "float4 " << p << " " << v.x << " " << v.y << " " << v.z << " " << v.w;
        calls.push_back(s.str());
    }
    // The interface does not allow a return from here, so the call is reported by an exception and
    // not by a log line.
    [[noreturn]] void unknownParameterType() override { throw std::runtime_error("Unknown material parameter type"); }
};

} // namespace Tk3D::Testing
