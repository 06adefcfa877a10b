// The host's wide strings and conversions: heap blocks and Latin-1.
#include <cstdlib>
#include <cstring>

#include "engine/pdf/PDFText.h"

namespace Tk3D::PDFText {

char16_t* allocWide(const char16_t* text, size_t length)
{
    // The extra unit holds the terminator, so an empty text still gets a block and null means
    // failure alone.
    auto* block = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (!block)
        return nullptr;
    // An empty view may carry a null pointer, which memcpy must not receive.
    if (length)
        std::memcpy(block, text, length * sizeof(char16_t));
    block[length] = 0;
    return block;
}

void freeWide(char16_t* text)
{
    std::free(text);
}

std::u16string fromAnsi(std::span<const uint8_t> bytes)
{
    return std::u16string(bytes.begin(), bytes.end());
}

std::string toAnsi(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Code units below 256 keep their value; 0x20AC becomes '?'.
    for (char16_t c : text)
        out += c < 256 ? char(c) : '?';
    return out;
}

std::string toCharset(std::u16string_view text, uint32_t)
{
    // The character set is ignored here.
    return toAnsi(text);
}

} // namespace Tk3D::PDFText
