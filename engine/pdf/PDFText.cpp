/*
 * Keeps a wide string in one heap block that copies share. Copying adds one to the block's atomic
 * count, moving empties the source, and the last holder to go frees the text and then the block.
 * The narrow text is converted on first request and kept in the shared block.
 */
#include "engine/pdf/PDFText.h"

#include <atomic>
#include <new>

namespace Tk3D {

struct CPDFSharedText::CBlock {
    std::atomic<int> count{1};
    char16_t* wide = nullptr;
    size_t length = 0;
    mutable std::string narrow;
    mutable bool narrowMade = false;
};

CPDFSharedText::CPDFSharedText(std::u16string_view text)
{
    char16_t* wide = PDFText::allocWide(text.data(), text.size());
    if (!wide)
        throw std::bad_alloc();
    m_block = new CBlock;
    m_block->wide = wide;
    m_block->length = text.size();
}

CPDFSharedText::CPDFSharedText(const CPDFSharedText& other) : m_block(other.m_block)
{
    if (m_block)
        m_block->count.fetch_add(1);
}

CPDFSharedText::CPDFSharedText(CPDFSharedText&& other) noexcept : m_block(other.m_block)
{
    other.m_block = nullptr;
}

CPDFSharedText& CPDFSharedText::operator=(CPDFSharedText other) noexcept
{
    // The old block leaves in `other`, whose destructor gives up its count; self-assignment is
    // harmless.
    std::swap(m_block, other.m_block);
    return *this;
}

CPDFSharedText::~CPDFSharedText()
{
    // fetch_sub returns the count before subtracting, so 1 marks the last holder.
    if (m_block && m_block->count.fetch_sub(1) == 1) {
        PDFText::freeWide(m_block->wide);
        delete m_block;
    }
}

std::u16string_view CPDFSharedText::view() const
{
    return m_block ? std::u16string_view(m_block->wide, m_block->length) : std::u16string_view();
}

const std::string& CPDFSharedText::narrow() const
{
    // Static because narrow() returns a reference.
    static const std::string empty;
    if (!m_block)
        return empty;
    if (!m_block->narrowMade) {
        m_block->narrow = PDFText::toAnsi(view());
        m_block->narrowMade = true;
    }
    return m_block->narrow;
}

std::u16string pdfWideAscii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace Tk3D
