// The wide text of the PDF-syntax objects and its conversions, behind one small interface: on
// Windows the shared strings of names are BSTRs and the conversions use the system's code pages;
// on the host the strings live on the heap and the ANSI code page is Latin-1 (bytes map to the
// code units 0..255 and back; other code units become '?').
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Tk3D {

namespace PDFText {

// A wide string block of `length` code units copied from `text` (BSTR on Windows); null when the
// memory cannot be had. freeWide takes null.
char16_t* allocWide(const char16_t* text, size_t length);
void freeWide(char16_t* text);

// Bytes in the ANSI code page to wide text, and back.
std::u16string fromAnsi(std::span<const uint8_t> bytes);
std::string toAnsi(std::u16string_view text);
// Wide text to 8-bit characters in the code page of a Windows character set (0: ANSI).
std::string toCharset(std::u16string_view text, uint32_t charset);

} // namespace PDFText

// A shared, counted wide string (the names of names and dictionary keys). Copies share one block
// and its count; the narrow copy in the ANSI code page is made on first request. A default string
// is null, which is not the same as empty.
class CPDFSharedText {
public:
    CPDFSharedText() = default;
    explicit CPDFSharedText(std::u16string_view text);
    CPDFSharedText(const CPDFSharedText& other);
    CPDFSharedText(CPDFSharedText&& other) noexcept;
    CPDFSharedText& operator=(CPDFSharedText other) noexcept;
    ~CPDFSharedText();

    bool isNull() const { return m_block == nullptr; }
    std::u16string_view view() const;
    const std::string& narrow() const;

private:
    struct CBlock;
    CBlock* m_block = nullptr;
};

// Key order: null first, then code unit by code unit, the shorter first when one begins the other.
struct CPDFKeyLess {
    using is_transparent = void;
    bool operator()(const CPDFSharedText& a, const CPDFSharedText& b) const
    {
        if (a.isNull() || b.isNull())
            return a.isNull() && !b.isNull();
        return a.view() < b.view();
    }
    bool operator()(const CPDFSharedText& a, std::u16string_view b) const { return a.isNull() || a.view() < b; }
    bool operator()(std::u16string_view a, const CPDFSharedText& b) const { return !b.isNull() && a < b.view(); }
};

// ASCII text as wide text (the keys the readers look up).
std::u16string pdfWideAscii(std::string_view text);

} // namespace Tk3D
