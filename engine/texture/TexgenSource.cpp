/*
 * Reduces an effect text by overwriting the unwanted parts in a copy of it. run() steps over
 * blanks, comments and preprocessor lines and hands everything else to item(), which scans one
 * top-level item and classifies it by its leading words and punctuation. Techniques are blanked
 * there, and items ending in a semicolon go to finishDeclaration(), which decides what is cut.
 */
#include "engine/texture/TexgenSource.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>

#include "engine/core/NameCompare.h"

namespace Tk3D {

namespace {

bool identStart(char c)
{
    // The cast is needed because a char above 127 can be negative, and isalpha() is undefined for
    // such values.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool identChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool isObjectType(std::string_view word)
{
    static const char* const kinds[] = {"texture",       "texture1D",    "texture2D",   "texture3D", "textureCUBE",
                                        "sampler",       "sampler1D",    "sampler2D",   "sampler3D", "samplerCUBE",
                                        "sampler_state", "VertexShader", "PixelShader", "string"};
    for (const char* k : kinds)
        if (equalsIgnoringCase(word, k))
            return true;
    return false;
}

// Keeps a reference to the input, so the text must outlive the object. Scanning reads m_in and
// blanking writes m_out, so text already blanked never affects the scan.
class Reducer {
public:
    explicit Reducer(const std::string& text) : m_in(text), m_out(text) {}

    std::string run()
    {
        size_t i = 0;
        while (i < m_in.size()) {
            i = skipBlank(i);
            if (i >= m_in.size())
                break;
            if (m_in[i] == '#') {
                i = lineEnd(i);
                continue;
            }
            i = item(i);
        }
        return m_out;
    }

private:
    // Whitespace and comments, kept as they are.
    size_t skipBlank(size_t i) const
    {
        while (i < m_in.size()) {
            if (std::isspace(static_cast<unsigned char>(m_in[i])))
                ++i;
            else if (m_in.compare(i, 2, "//") == 0)
                i = lineEnd(i);
            else if (m_in.compare(i, 2, "/*") == 0) {
                size_t end = m_in.find("*/", i + 2);
                // An unclosed comment runs to the end of the text.
                i = end == std::string::npos ? m_in.size() : end + 2;
            } else
                break;
        }
        return i;
    }
    // The end of a line, following backslash continuations.
    size_t lineEnd(size_t i) const
    {
        while (i < m_in.size() && m_in[i] != '\n') {
            // For a backslash before a line feed the index advances twice, so the loop does not
            // stop at that line feed. The result is the index of the line feed that ends the line,
            // or the text size.
            if (m_in[i] == '\\' && i + 1 < m_in.size() && m_in[i + 1] == '\n')
                ++i;
            ++i;
        }
        return i;
    }
    // Past a string or character literal starting at i.
    size_t skipQuoted(size_t i) const
    {
        const char quote = m_in[i++];
        // An escape skips two characters, so in "a\"b" the scan goes from the backslash at 2 to b
        // at 4 and ends at the quote at 5, returning 6. A backslash as the last character carries
        // i past the end, which the return clamps.
        while (i < m_in.size() && m_in[i] != quote)
            i += m_in[i] == '\\' ? 2 : 1;
        return i < m_in.size() ? i + 1 : m_in.size();
    }
    // Past an annotation block "<...>" starting at i.
    size_t skipAnnotations(size_t i) const
    {
        ++i;
        // Strings are skipped whole, so a > inside one does not end the block.
        while (i < m_in.size() && m_in[i] != '>')
            i = (m_in[i] == '"') ? skipQuoted(i) : i + 1;
        return i < m_in.size() ? i + 1 : m_in.size();
    }
    // Overwrites instead of erasing, which keeps m_out as long as m_in, so an index found in one
    // holds in the other.
    void blank(size_t from, size_t to)
    {
        for (size_t k = from; k < to && k < m_out.size(); ++k)
            if (m_out[k] != '\n' && m_out[k] != '\r')
                m_out[k] = ' ';
    }

    // One top-level item starting at i; returns where the next one may start.
    size_t item(size_t start)
    {
        // Words before the first punctuation decide the kind.
        std::string_view first, second;
        size_t i = start;
        bool sawParen = false, sawAssign = false, sawColon = false, isStatic = false, isObject = false;
        size_t annotationsAt = std::string::npos, assignAt = std::string::npos;
        // Counts open parentheses, braces and brackets together. Words, assignments and
        // annotations are recognised only at depth 0, so the contents of bodies and parameter
        // lists do not affect the classification.
        int depth = 0;
        int words = 0;
        while (i < m_in.size()) {
            const char c = m_in[i];
            if (depth == 0 && identStart(c)) {
                size_t e = i;
                while (e < m_in.size() && identChar(m_in[e]))
                    ++e;
                std::string_view w(m_in.data() + i, e - i);
                if (!sawAssign && !sawParen && annotationsAt == std::string::npos) {
                    if (words == 0)
                        first = w;
                    else if (words == 1)
                        second = w;
                    ++words;
                    // The flag stands for all three words. finishDeclaration() leaves such items
                    // whole unless an object type is named too.
                    if (w == "static" || w == "typedef" || w == "struct")
                        isStatic = true;
                    if (isObjectType(w))
                        isObject = true;
                }
                i = e;
                continue;
            }
            if (c == '"' || c == '\'') {
                i = skipQuoted(i);
                continue;
            }
            if (m_in.compare(i, 2, "//") == 0 || m_in.compare(i, 2, "/*") == 0) {
                i = skipBlank(i);
                continue;
            }
            // After a parenthesis or an assignment a < may be a comparison, so it opens an
            // annotation only before them.
            if (depth == 0 && c == '<' && !sawParen && !sawAssign) {
                if (annotationsAt == std::string::npos)
                    annotationsAt = i;
                i = skipAnnotations(i);
                continue;
            }
            if (depth == 0 && c == '=' && !sawParen && !sawAssign) {
                sawAssign = true;
                assignAt = i;
            }
            if (c == ':' && depth == 0)
                sawColon = true; // a semantic or register follows the name
            // A parenthesis after a colon belongs to a register, not to a parameter list. In
            // "float4 c : register(c0) = 1;" sawParen therefore stays false and the declaration is
            // still cut at its equals sign.
            if (c == '(' && depth == 0 && !sawAssign && !sawColon && annotationsAt == std::string::npos)
                sawParen = true;
            if (c == '(' || c == '{' || c == '[')
                ++depth;
            if (c == ')' || c == '}' || c == ']') {
                --depth;
                // A function body or technique ends with its closing brace.
                if (depth == 0 && c == '}' && (sawParen || isTechnique(first)) && !isStatic) {
                    ++i;
                    if (isTechnique(first))
                        blank(start, i);
                    return i;
                }
            }
            // A stray closing bracket takes depth to -1; with <= the item still ends at its
            // semicolon.
            if (c == ';' && depth <= 0) {
                ++i;
                finishDeclaration(start, i, first, sawParen, isStatic, isObject, annotationsAt, assignAt);
                return i;
            }
            ++i;
        }
        // Text that ends inside an item is handed on as it is; the compiler reports it.
        (void)second;
        return i;
    }

    static bool isTechnique(std::string_view w) { return w == "technique" || w == "technique10" || w == "technique11"; }

    void finishDeclaration(size_t start, size_t end, std::string_view first, bool sawParen, bool isStatic,
                           bool isObject, size_t annotationsAt, size_t assignAt)
    {
        // This test comes before the one for statics, so "static sampler s;" is blanked as well.
        if (isTechnique(first) || isObject) {
            blank(start, end);
            return;
        }
        if (sawParen || isStatic)
            return; // prototypes, statics, structures and typedefs stay whole
        // A parameter: its type, name, array size, semantic and register stay; annotations and the
        // initial value go, the closing semicolon stays.
        size_t cut = std::min(annotationsAt, assignAt);
        if (cut != std::string::npos)
            blank(cut, end - 1);
    }

    const std::string& m_in;
    std::string m_out;
};

} // namespace

std::string texgenCompilerSource(const std::string& effectText)
{
    return Reducer(effectText).run();
}

} // namespace Tk3D
