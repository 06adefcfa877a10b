// Feeds arbitrary bytes to the effect text preprocessor and parser (with an include handler that
// serves a fixed set of files); whatever parses must also survive the compiled form's round trip.
#include "platform/d3dx_effect/EffectFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class FixedIncludes : public Tk3D::Fx::IncludeHandler {
public:
    int open_ = 0;
    bool open(bool, const std::string& name, std::string& text, std::string& error) override
    {
        if (name == "a.fxh")
            text = "#ifndef A\n#define A\nfloat a;\n#include \"a.fxh\"\n#endif\n";
        else if (name == "b.fxh")
            text = "#include \"b.fxh\"\n";
        else {
            error = "missing";
            return false;
        }
        ++open_;
        return true;
    }
    void close() override { --open_; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    FixedIncludes includes;
    try {
        Tk3D::Fx::EffectData e = Tk3D::Fx::parseEffectText(text, "fuzz.fx", {{"FUZZ", "1"}}, &includes);
        // What the parser accepts must satisfy the rules the compiled form's reader enforces.
        try {
            Tk3D::Fx::checkEffect(e);
        } catch (const Tk3D::Fx::EffectError&) {
            std::abort();
        }
        for (Tk3D::Fx::Shader& s : e.shaders)
            s.code = {s.pixel ? 0xFFFF0200u : 0xFFFE0200u, 0x02000001u, 0x800F0800u, 0xA0E40000u, 0x0000FFFFu};
        std::vector<uint8_t> bytes = Tk3D::Fx::writeCompiledEffect(e);
        Tk3D::Fx::EffectData back = Tk3D::Fx::readCompiledEffect(bytes.data(), bytes.size());
        if (Tk3D::Fx::writeCompiledEffect(back) != bytes)
            std::abort();
    } catch (const Tk3D::Fx::EffectError&) {
    }
    if (includes.open_ != 0)
        std::abort();
    return 0;
}
