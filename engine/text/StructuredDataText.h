// Reader of the brace-structured text format of every data and settings file: a cursor over a
// block of memory that splits it into elements, section openings and closings, counts lines and
// columns, and reports every error with the file name and the position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "engine/core/JClass.h"

namespace Tk3D {

class CStructuredDataText {
public:
    // Kinds of the current token.
    enum State : int {
        kNone = 0,    // the end of the text, or a closing brace
        kElement = 1, // a quoted string or a bare word
        kSection = 2, // an opening brace
    };

    class exception : public std::exception {
    public:
        exception(const CStructuredDataText& reader, const std::string& message);
        const char* what() const noexcept override { return m_text.c_str(); }

    private:
        std::string m_text;
    };

    // An empty reader; `open` gives it a text.
    CStructuredDataText();

    // Reads the whole read-only data of a mapped block (a `JMappedMemory`) and keeps a counted
    // reference to it. With unmapWhenDone the block's view is unmapped when the reader goes.
    // The source type needs getData() const, getSize(), getName() and unmap().
    template <class Source>
    CStructuredDataText(Source* source, bool unmapWhenDone);
    template <class Source>
    CStructuredDataText(const JPtr<Source>& source, bool unmapWhenDone)
        : CStructuredDataText(source.get(), unmapWhenDone)
    {
    }

    CStructuredDataText(const CStructuredDataText&) = delete;
    CStructuredDataText& operator=(const CStructuredDataText&) = delete;
    ~CStructuredDataText();

    // Starts reading `size` bytes at `data`, and reads the first token.
    void open(const void* data, std::size_t size);

    State state() const { return m_state; }
    const std::string& token() const; // the current token; meaningful in state kElement
    int depth() const { return m_depth; }
    uint32_t line() const { return m_line; }     // 0-based
    uint32_t column() const { return m_column; } // 0-based
    std::string sourceName() const;

    // Token level.
    void nextToken();
    void readToken(std::string& out);
    std::string getToken();

    // Values: each consumes the current token, then converts the number it starts with.
    int32_t readInt();
    int32_t readLong();
    uint32_t readULong();
    float readFloat();
    bool readBool();

    // Sections nested deeper are refused by beginSection ("Sections are nested too deeply"), so
    // that readers that recurse into sections cannot exhaust the stack.
    static constexpr int kMaxDepth = 64;

    // Keys and sections.
    void expectKey(const char* key);
    void readString(const char* key, std::string& out);
    void beginSection();
    void endSection();
    bool enterSection(const char* key);
    void skipSection();

    // Optional keys: when the current element is the key, read its value and answer true;
    // otherwise answer false and consume nothing.
    bool readStringIf(const char* key, std::string& out);
    bool readIntIf(const char* key, int32_t& out);
    bool readFloatIf(const char* key, float& out);
    bool readBoolIf(const char* key, bool& out);
    bool readULongIf(const char* key, uint32_t& out);
    bool readNamedVector3(const char* key, float (&out)[3]);

    // `count` floats, either inside a section of their own or as `count` elements in a row.
    void readFloatGroup(float* out, std::size_t count);
    // Three floats, either inside a section of their own or as three elements in a row.
    void readVector3Section(float (&out)[3]) { readFloatGroup(out, 3); }

    // Writes carriage return, line feed, backslash, double quote and the zero byte as escapes.
    static std::string escape(const std::string& text);

private:
    using NameOf = std::string (*)(const JClass&);
    using UnmapOf = void (*)(JClass&);

    [[noreturn]] void fail(const std::string& message) const;
    bool advance();
    bool atBlank() const;
    bool atCommentStart() const;
    bool skipComment();
    void readQuoted();
    void readBareWord();
    bool isCurrentKey(const char* key) const;
    static void buildEscapeTables();

    const char* m_end = nullptr;
    const char* m_cursor = nullptr;
    static int32_t s_escapeRead[256];
    static int32_t s_escapeWrite[256];
    uint32_t m_column = 0;
    uint32_t m_line = 0;
    int m_depth = 0;
    JPtr<JClass> m_source;
    NameOf m_nameOf = nullptr;
    UnmapOf m_unmapOf = nullptr;
    bool m_unmapWhenDone = false;
    State m_state = kNone;
    std::string m_token;
    const char* m_textStart = nullptr;
    const char* m_tokenStart = nullptr;
};

template <class Source>
CStructuredDataText::CStructuredDataText(Source* source, bool unmapWhenDone)
    : m_source(source), m_unmapWhenDone(unmapWhenDone)
{
    if (source) {
        m_nameOf = [](const JClass& s) { return std::string(static_cast<const Source&>(s).getName()); };
        m_unmapOf = [](JClass& s) { static_cast<Source&>(s).unmap(); };
        // The read-only view: a reader never writes to its text.
        const Source& readOnly = *source;
        open(readOnly.getData(), readOnly.getSize());
    } else {
        open(nullptr, 0);
    }
}

} // namespace Tk3D
