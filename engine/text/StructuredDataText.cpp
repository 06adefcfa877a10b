// Construction, the tokenizer and the escape writer of the structured text reader.
#include "engine/text/StructuredDataText.h"

#include <cassert>

#include "engine/text/Format.h"

namespace Tk3D {

// Both tables are indexed by byte value and hold -1 where there is no escape. The first maps the
// letter after a backslash to its character, the second maps a character back to its letter.
int32_t CStructuredDataText::s_escapeRead[256];
int32_t CStructuredDataText::s_escapeWrite[256];

namespace {

// The name printed for a reader that reads raw memory rather than a file.
const char* const kNoSourceName = "<memory>";

bool g_escapeTablesBuilt = false;

} // namespace

// Positions are counted from 0 and printed from 1. The text is built here, so it stays valid after
// the reader is gone.
CStructuredDataText::exception::exception(const CStructuredDataText& reader, const std::string& message)
    : m_text(formatString("File \"%s\", line %u, column %u - %s", reader.sourceName().c_str(), reader.line() + 1,
                          reader.column() + 1, message.c_str()))
{
}

CStructuredDataText::CStructuredDataText()
{
    open(nullptr, 0);
}

CStructuredDataText::~CStructuredDataText()
{
    if (m_source && m_unmapWhenDone && m_unmapOf) {
        // An exception that leaves a destructor ends the program, so a failing unmap is swallowed.
        try {
            m_unmapOf(*m_source);
        } catch (...) {
            // A view that cannot be unmapped stays mapped until the file itself goes.
        }
    }
}

void CStructuredDataText::buildEscapeTables()
{
    if (g_escapeTablesBuilt)
        return;
    for (int i = 0; i < 256; ++i) {
        // Zero cannot mark an unused entry, because it is the value of the escape "\0".
        s_escapeRead[i] = -1;
        s_escapeWrite[i] = -1;
    }
    static const struct {
        unsigned char letter;
        unsigned char character;
    } pairs[] = {{'r', 13}, {'n', 10}, {'\\', '\\'}, {'"', '"'}, {'0', 0}};
    for (const auto& p : pairs) {
        s_escapeRead[p.letter] = p.character;
        s_escapeWrite[p.character] = p.letter;
    }
    g_escapeTablesBuilt = true;
}

// Resets position, depth and token, so a reader can be given another text. The memory is not
// copied and must stay valid while it is read.
void CStructuredDataText::open(const void* data, std::size_t size)
{
    buildEscapeTables();
    const char* text = static_cast<const char*>(data);
    m_textStart = text;
    m_tokenStart = text;
    m_column = 0;
    m_line = 0;
    m_depth = 0;
    m_token.clear();
    if (size < 1 || text == nullptr) {
        m_cursor = text;
        m_end = text;
        m_state = kNone;
        return;
    }
    m_cursor = text;
    m_end = text + size;
    // Must be set before the call, as nextToken() fails in state kNone. A text of blanks and
    // comments alone still ends in kNone.
    m_state = kElement;
    nextToken();
}

const std::string& CStructuredDataText::token() const
{
    assert(m_state == kElement && "No current element");
    return m_token;
}

std::string CStructuredDataText::sourceName() const
{
    if (m_source && m_nameOf)
        return m_nameOf(*m_source);
    return kNoSourceName;
}

void CStructuredDataText::fail(const std::string& message) const
{
    throw exception(*this, message);
}

// Moves past one byte. A line ends at a line feed, at a carriage return not followed by a line
// feed, and once only at a carriage return and line feed pair.
bool CStructuredDataText::advance()
{
    if (m_cursor >= m_end)
        fail("Attempt to read character past the end of text");
    const char c = *m_cursor;
    if (c == '\n' || (c == '\r' && (m_cursor + 1 >= m_end || m_cursor[1] != '\n'))) {
        ++m_line;
        m_column = 0;
    } else if (c != '\r') {
        // Columns count bytes: a tab, or one byte of a multi-byte character, adds one. The
        // carriage return of a pair adds nothing.
        ++m_column;
    }
    ++m_cursor;
    // True means the cursor now stands at the end and must not be dereferenced.
    return m_cursor >= m_end;
}

// Reads the byte at the cursor, so the caller must first make sure that the end is not reached.
bool CStructuredDataText::atBlank() const
{
    const char c = *m_cursor;
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Needs two bytes, so a single "/" at the end of the text is an ordinary word.
bool CStructuredDataText::atCommentStart() const
{
    return m_end - m_cursor >= 2 && m_cursor[0] == '/' && (m_cursor[1] == '/' || m_cursor[1] == '*');
}

// Skips one comment at the cursor; false when there is none.
bool CStructuredDataText::skipComment()
{
    if (!atCommentStart())
        return false;
    if (m_cursor[1] == '/') {
        advance();
        advance();
        // The line break itself stays unread; nextToken() skips it as a blank and advance() counts
        // it.
        while (m_cursor < m_end && *m_cursor != '\r' && *m_cursor != '\n')
            advance();
        return true;
    }
    advance(); // past "/"; the cursor is at the opening star, which cannot close the comment
    for (;;) {
        // The error stands at the last byte, where the closing "*/" can no longer fit.
        if (m_end - m_cursor <= 1)
            fail("File unexpectedly ended while parsing comment");
        advance();
        if (m_end - m_cursor >= 2 && m_cursor[0] == '*' && m_cursor[1] == '/') {
            advance();
            advance();
            return true;
        }
    }
}

void CStructuredDataText::nextToken()
{
    m_token.clear();
    if (m_state == kNone)
        fail("Attempt to read element past the end of text");

    // Blanks and comments may alternate, so one loop skips both until neither is found.
    while (m_cursor < m_end) {
        if (atBlank())
            advance();
        else if (!skipComment())
            break;
    }
    m_tokenStart = m_cursor;

    if (m_cursor >= m_end) {
        // The text ended while a section was still open.
        if (m_depth != 0)
            fail("Unmatched {");
        m_state = kNone;
        return;
    }
    if (*m_cursor == '"')
        readQuoted();
    else
        readBareWord();
}

void CStructuredDataText::readQuoted()
{
    static const char* const kUnterminated = "File terminated unexpectedly while parsing a quoted string";
    // Steps over the opening quote, which is not part of the token.
    if (advance())
        fail("Opening quote at the end of text");
    for (;;) {
        const char c = *m_cursor;
        // The closing quote may be the last byte, so the result of advance() does not matter here.
        // Two quotes in a row give an empty element, and braces between quotes are plain text.
        if (c == '"') {
            advance();
            m_state = kElement;
            return;
        }
        if (c == '\\') {
            if (advance())
                fail(kUnterminated);
            // A plain char may be negative, which would index before the table.
            const unsigned char letter = static_cast<unsigned char>(*m_cursor);
            const int32_t character = s_escapeRead[letter];
            if (character < 0)
                fail(formatString("Invalid metacharacter \"\\%c\"", static_cast<char>(letter)));
            // "\0" puts a zero byte into the token, so its length and not a terminator marks its
            // end.
            m_token.push_back(static_cast<char>(character));
        } else {
            m_token.push_back(c);
        }
        if (advance())
            fail(kUnterminated);
    }
}

// The first byte is taken before any test, so a brace forms a token alone, while a longer word
// stops in front of one: "a{b}" reads as "a", "{", "b", "}".
void CStructuredDataText::readBareWord()
{
    for (;;) {
        const char c = *m_cursor;
        m_token.push_back(c);
        const bool atEnd = advance();
        if (c == '}') {
            if (m_depth == 0)
                fail("Unmatched }");
            // The depth stays as it is; endSection() or skipSection() lowers it when the reader
            // moves past the brace.
            m_state = kNone;
            return;
        }
        if (c == '{') {
            m_state = kSection;
            return;
        }
        // atEnd has to come first, since the other tests read the byte at the cursor.
        if (atEnd || atBlank() || *m_cursor == '{' || *m_cursor == '}' || atCommentStart()) {
            m_state = kElement;
            return;
        }
    }
}

// Adds no quotes around the result: a, double quote, b becomes a, backslash, double quote, b.
// Being static, it may run before a reader exists, so it builds the tables itself.
std::string CStructuredDataText::escape(const std::string& text)
{
    buildEscapeTables();
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const int32_t letter = s_escapeWrite[static_cast<unsigned char>(c)];
        if (letter >= 0) {
            out.push_back('\\');
            out.push_back(static_cast<char>(letter));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace Tk3D
