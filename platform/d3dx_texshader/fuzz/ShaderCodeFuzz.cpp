// Arbitrary bytes as texture-shader code: read it, read its constant table, run it once.
#include <cstddef>
#include <cstdint>

#include "platform/d3dx_texshader/ConstantTable.h"
#include "platform/d3dx_texshader/Evaluator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tk3D::Tx;
    // TxError is the expected answer to malformed bytes and is swallowed. Any other exception or a
    // crash ends the run as a finding.
    try {
        ShaderCode code = readShaderCode(data, size);
        std::vector<float> registers;
        if (!code.constantTable.empty()) {
            // Caught separately so that a refused table leaves the registers empty and the code
            // still runs.
            try {
                ConstantStore store(readConstantTable(code.constantTable.data(), code.constantTable.size()));
                registers = store.registers();
            } catch (const TxError&) {
            }
        }
        Evaluator(code, registers).run({0.5f, 0.5f, 0, 0}, {0.25f, 0.25f, 0, 0});
    } catch (const TxError&) {
    }
    return 0;
}
