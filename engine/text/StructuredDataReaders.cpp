// Typed readers, keys and sections of the structured text reader.
#include <cassert>
#include <optional>

#include "engine/core/NameCompare.h"
#include "engine/text/Format.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextNumbers.h"

namespace Tk3D {

namespace {

const char* const kSectionInsteadOfData = "Opening section while data is expected";

} // namespace

// Quoted strings and bare words both count as keys. The state test keeps a brace, whose character
// also stands in m_token, from being taken for one.
bool CStructuredDataText::isCurrentKey(const char* key) const
{
    return m_state == kElement && equalsIgnoringCase(m_token, key);
}

// At a closing brace or the end of the text the failure comes from nextToken(), after `out` has
// been set.
void CStructuredDataText::readToken(std::string& out)
{
    if (m_state == kSection)
        fail(kSectionInsteadOfData);
    out = m_token;
    nextToken();
}

std::string CStructuredDataText::getToken()
{
    std::string out;
    readToken(out);
    return out;
}

int32_t CStructuredDataText::readInt()
{
    // getToken() has already moved on to the following token when the conversion fails, so the
    // reported position lies behind the faulty value. The other typed readers work the same way.
    const std::optional<int32_t> value = TextNumbers::leadingInt32(getToken());
    if (!value)
        fail("Integer expected");
    return *value;
}

int32_t CStructuredDataText::readLong()
{
    const std::optional<int32_t> value = TextNumbers::leadingInt32(getToken());
    if (!value)
        fail("Long expected");
    return *value;
}

uint32_t CStructuredDataText::readULong()
{
    const std::optional<uint32_t> value = TextNumbers::leadingUInt32(getToken());
    if (!value)
        fail("Unsigned long expected");
    return *value;
}

float CStructuredDataText::readFloat()
{
    const std::optional<float> value = TextNumbers::toFloat(getToken());
    if (!value)
        fail("Float expected");
    return *value;
}

bool CStructuredDataText::readBool()
{
    const std::string token = getToken();
    if (equalsIgnoringCase(token, "true"))
        return true;
    if (equalsIgnoringCase(token, "false"))
        return false;
    // fail() never returns, so no value is needed after it.
    fail("Boolean expected");
}

void CStructuredDataText::expectKey(const char* key)
{
    // The state is not tested here: at a closing brace the message says got "}", and at the end of
    // the text the token is empty.
    if (!equalsIgnoringCase(m_token, key))
        fail(formatString("Expected \"%s\", got \"%s\"", key, m_token.c_str()));
    nextToken();
}

void CStructuredDataText::readString(const char* key, std::string& out)
{
    expectKey(key);
    if (m_state == kSection)
        fail(kSectionInsteadOfData);
    out = m_token;
    nextToken();
}

void CStructuredDataText::beginSection()
{
    if (m_state != kSection)
        fail("Section is expected");
    // 64 sections may be open at once; opening the 65th fails.
    if (m_depth >= kMaxDepth)
        fail("Sections are nested too deeply");
    // The depth must rise before the next token is read, because in "{}" that token is the closing
    // brace, which is refused at depth 0.
    ++m_depth;
    nextToken();
}

void CStructuredDataText::endSection()
{
    if (m_state != kNone)
        fail("Attempt to leave section before all data is read");
    assert(m_depth > 0 && "Attempt to leave section without entering it");
    // Lowered before reading on, otherwise a text that ends after this brace would be reported as
    // "Unmatched {".
    --m_depth;
    // The closing brace left the state at kNone, from which nextToken() refuses to move.
    m_state = kElement;
    nextToken();
}

// Once the key matches it is consumed, so a missing brace after it throws and does not answer
// false.
bool CStructuredDataText::enterSection(const char* key)
{
    if (!isCurrentKey(key))
        return false;
    nextToken();
    beginSection();
    return true;
}

// Call it after beginSection(): it stops on the section's own closing brace and leaves that to
// endSection(). Within "a { b { c } d }" the depth goes 1, 2, 1, and the second closing brace ends
// the loop. Nesting is counted, not recursed into, so kMaxDepth does not apply.
void CStructuredDataText::skipSection()
{
    const int startDepth = m_depth;
    for (;;) {
        if (m_state == kNone) {
            if (m_depth <= startDepth)
                return; // the closing brace of this section, or the end of the text
            --m_depth;
            m_state = kElement;
        } else if (m_state == kSection) {
            ++m_depth;
        }
        nextToken();
    }
}

// As in the other optional readers, a matched key with a bad value throws, and `out` then keeps
// its old value.
bool CStructuredDataText::readStringIf(const char* key, std::string& out)
{
    if (!isCurrentKey(key))
        return false;
    nextToken();
    out = getToken();
    return true;
}

bool CStructuredDataText::readIntIf(const char* key, int32_t& out)
{
    if (!isCurrentKey(key))
        return false;
    nextToken();
    out = readInt();
    return true;
}

bool CStructuredDataText::readFloatIf(const char* key, float& out)
{
    if (!isCurrentKey(key))
        return false;
    nextToken();
    out = readFloat();
    return true;
}

bool CStructuredDataText::readBoolIf(const char* key, bool& out)
{
    if (!isCurrentKey(key))
        return false;
    nextToken();
    out = readBool();
    return true;
}

bool CStructuredDataText::readULongIf(const char* key, uint32_t& out)
{
    if (!isCurrentKey(key))
        return false;
    nextToken();
    out = readULong();
    return true;
}

bool CStructuredDataText::readNamedVector3(const char* key, float (&out)[3])
{
    if (!isCurrentKey(key))
        return false;
    nextToken();
    readVector3Section(out);
    return true;
}

// Accepts "{ 1 2 3 }" as well as "1 2 3". In a section the count must be exact, as endSection()
// refuses a value left over. On a failure the floats read so far stay in `out`.
void CStructuredDataText::readFloatGroup(float* out, std::size_t count)
{
    // Remembered now, because reading the values changes the state.
    const bool inSection = m_state == kSection;
    if (inSection)
        beginSection();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = readFloat();
    if (inSection)
        endSection();
}

} // namespace Tk3D
