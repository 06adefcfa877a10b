// Helpers shared by the reader tests: a stand-in for a mapped file and a token walker.
#pragma once

#include <string>

#include "engine/core/JClass.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D::Testing {

// A named block of bytes with the members the reader uses of a mapped file.
class FakeSource : public JClass {
public:
    FakeSource(std::string name, std::string bytes) : m_name(std::move(name)), m_bytes(std::move(bytes)) {}
    std::string getName() const { return m_name; }
    const void* getData() const { return m_bytes.data(); }
    void* getData() { throw std::logic_error("the reader asked for a writable view"); }
    uint32_t getSize() const { return static_cast<uint32_t>(m_bytes.size()); }
    void unmap() { ++unmapCount; }

    int unmapCount = 0;

private:
    std::string m_name;
    std::string m_bytes;
};

// Reads a whole text token by token, entering and leaving sections, and describes it: elements
// as [text] with escapes, "{", "}", "$" for the end, or "!" and the error text.
inline std::string describeTokens(const std::string& text)
{
    CStructuredDataText r;
    std::string out;
    try {
        r.open(text.data(), text.size());
        for (;;) {
            if (!out.empty())
                out += ' ';
            if (r.state() == CStructuredDataText::kElement) {
                out += "[" + CStructuredDataText::escape(r.token()) + "]";
                r.nextToken();
            } else if (r.state() == CStructuredDataText::kSection) {
                out += "{";
                r.beginSection();
            } else if (r.depth() > 0) {
                out += "}";
                r.endSection();
            } else {
                out += "$";
                return out;
            }
        }
    } catch (const CStructuredDataText::exception& e) {
        return out + (out.empty() ? "!" : " !") + e.what();
    }
}

} // namespace Tk3D::Testing
