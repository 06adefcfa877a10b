// Feeds arbitrary bytes to the package index reader as a whole package file. Every window the
// reader asks for must lie inside the file, and every entry with data must too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/resource/PackageFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    const uint32_t fileSize = static_cast<uint32_t>(size);
    try {
        const Tk3D::PackageFormat::Index index = Tk3D::PackageFormat::readIndex(fileSize, [&](uint32_t offset,
                                                                                              uint32_t length) {
            if (offset > fileSize || length > fileSize - offset)
                std::abort();
            return data + offset;
        });
        unsigned sum = 0;
        for (const auto& [name, id] : index.names) {
            if (!Tk3D::PackageFormat::hasData(index, id))
                continue;
            const Tk3D::CRecord& r = index.records.at(id);
            if (r.offset > fileSize || static_cast<uint32_t>(r.size) > fileSize - r.offset)
                std::abort();
            sum += data[r.offset] + data[r.offset + static_cast<uint32_t>(r.size) - 1];
        }
        (void)sum;
    } catch (const Tk3D::CPackageFormatError&) {
    }
    return 0;
}
