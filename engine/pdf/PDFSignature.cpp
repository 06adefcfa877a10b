/*
 * Writes string bytes as hexadecimal text, and writes a signature dictionary while noting where
 * its Contents and ByteRange values start in the output.
 */
#include "engine/pdf/PDFSignature.h"

#include "engine/pdf/MemoryStream.h"

namespace Tk3D {

void CPDFHexString::write(CMemoryStream* out, uint32_t, uint32_t, uint32_t, uint32_t) const
{
    if (!out)
        return;
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(data.size() * 2 + 2);
    text += '<';
    // The unsigned type keeps the shifted index within 0 to 15 for bytes above 127; 0xAB becomes
    // "AB".
    for (const unsigned char c : data) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    text += '>';
    out->append(text.data(), text.size());
}

void CPDFSignatureDictionary::writeSignatureDictionary(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number,
                                                       uint32_t generation) const
{
    // Cleared first, so a value that is absent or of another type leaves no position from an
    // earlier write.
    contentsPosition.reset();
    byteRangePosition.reset();
    writeEntries(out, a, b, number, generation,
                 [this](const CPDFSharedText& key, const CPDFObject& value, uint32_t position) {
                     if (value.type() == kPDFString && key.view() == u"Contents")
                         contentsPosition = position;
                     else if (value.type() == kPDFArray && key.view() == u"ByteRange")
                         byteRangePosition = position;
                 });
}

} // namespace Tk3D
