// Strings written in hexadecimal form, and the dictionary of a digital signature that remembers
// where its "Contents" and "ByteRange" values were written, so that they can be filled in once
// the whole document is out.
//
//   CPDFObjectStore store;
//   auto* signature = store.make<CPDFSignatureDictionary>();
//   signature->set(u"Contents", store.make<CPDFSignatureString>(std::string(4096, '\0')));
//   signature->set(u"ByteRange", byteRange);
//   signature->writeIndirect(&out, offsets, 0, 0, 0, 0);
//   // *signature->contentsPosition is the offset of the "<" of the Contents value in `out`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/pdf/PDFObject.h"

namespace Tk3D {

// A string that writes itself as "<", each byte as two upper-case hexadecimal digits, ">".
class CPDFHexString : public CPDFString {
public:
    using CPDFString::CPDFString;
    explicit CPDFHexString(std::string_view bytes) { data = bytes; }
    void write(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) const override;
};

// The placeholder of a signature's "Contents": written as a hexadecimal string.
class CPDFSignatureString : public CPDFHexString {
public:
    using CPDFHexString::CPDFHexString;
};

// A dictionary whose writing records the output positions of its "Contents" value when that is a
// string and of its "ByteRange" value when that is an array (each reset by every write, and left
// empty when the value is missing or of another kind).
class CPDFSignatureDictionary : public CPDFDictionary {
public:
    void writeSignatureDictionary(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number,
                                  uint32_t generation) const;
    void write(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) const override
    {
        writeSignatureDictionary(out, a, b, number, generation);
    }

    mutable std::optional<uint32_t> contentsPosition;
    mutable std::optional<uint32_t> byteRangePosition;
};

} // namespace Tk3D
