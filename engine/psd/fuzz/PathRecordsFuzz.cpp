// Reads arbitrary path records into a path and tests points against it: knots stay within the
// announced counts and reading never passes the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/psd/PathShape.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPathShape path;
    CBigEndianByteReader in(data, size);
    try {
        while (!in.atEnd())
            path.readRecord(in, 640, 480);
    } catch (const CByteReadError&) {
        if (in.remaining() >= kPathRecordSize)
            std::abort(); // only a record that is not whole may fail
    }
    for (const CPathSubpath& s : path.subpaths)
        if (s.knots.size() > s.knotCount)
            std::abort();
    for (float x = -10; x < 650; x += 97)
        for (float y = -10; y < 490; y += 83)
            path.contains(x, y);
    return 0;
}
