// Drives the byte reader with arbitrary operations over arbitrary bytes: the first bytes choose the
// operations and their figures, every read is checked, and whatever is read is written back with
// the writer and must match the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/bytes/ByteReader.h"
#include "engine/bytes/ByteWriter.h"

using namespace Tk3D;

namespace {

template <class Reader, class Writer>
void walk(Reader in, const uint8_t* data, size_t size)
{
    for (int steps = 0; steps < 256 && !in.atEnd(); ++steps) {
        const size_t before = in.position();
        const uint8_t op = in.u8();
        const size_t at = in.position();
        try {
            Writer back;
            switch (op % 12) {
            case 0:
                back.u16(in.u16());
                break;
            case 1:
                back.u32(in.u32());
                break;
            case 2:
                back.u64(in.u64());
                break;
            case 3:
                back.f32(in.f32());
                break;
            case 4:
                back.f64(in.f64());
                break;
            case 5:
                back.cstring(in.cstring());
                break;
            case 6:
                back.append(in.bytes(op >> 4));
                break;
            case 7: {
                const uint32_t count = in.u32();
                in.checkCount(count, op >> 4, "element");
                in.skipArray(count, op >> 4);
                break;
            }
            case 8:
                in.align(op >> 4);
                break;
            case 9: {
                Reader part = in.sub(op >> 4);
                walk<Reader, Writer>(part, data, size);
                break;
            }
            case 10:
                in.seek(in.u8());
                break;
            default:
                back.append(in.fixedString(op >> 4).data(), in.position() - at);
                break;
            }
            if (in.position() > in.size())
                std::abort();
            const auto& written = back.bytes();
            if (!written.empty() && std::memcmp(written.data(), in.data() + at, written.size()) != 0)
                std::abort();
        } catch (const CByteReadError& e) {
            if (in.position() > in.size() || in.position() < before || e.position() > size)
                std::abort();
            return; // the data is malformed from here on
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        walk<CByteReader, CByteWriter>(CByteReader(data, size), data, size);
        walk<CBigEndianByteReader, CBigEndianByteWriter>(CBigEndianByteReader(data, size), data, size);
    } catch (const CByteReadError&) {
        // the operation byte itself was missing
    }
    return 0;
}
