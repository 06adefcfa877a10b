/*
 * Splits effect text into tokens for the preprocessor. One forward pass drops spaces and comments
 * and gives each token its file index, line, byte offset and a mark for the first token on a line.
 * The preprocessor relies on that mark to find directives and on the offset to go back to the raw
 * text. An unterminated comment or string throws EffectError, so no partial list is returned.
 */
#include "platform/d3dx_effect/Token.h"

#include <cctype>

namespace Tk3D::Fx {

std::string formatError(const std::string& file, uint32_t line, const std::string& message)
{
    return file + "(" + std::to_string(line) + "): error: " + message;
}

namespace {

bool isIdentStart(char c)
{
    // The cctype functions are undefined for negative values other than EOF, so a char holding a
    // byte above 127 must be cast first.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

const char* const twoCharPuncts[] = {"==", "!=", "<=", ">=", "&&", "||", "++",
                                     "--", "+=", "-=", "*=", "/=", "::", "##"};

} // namespace

// Adds no End token; empty text gives an empty list.
std::vector<Token> tokenize(const std::string& text, uint32_t file, const std::string& fileName)
{
    std::vector<Token> out;
    size_t i = 0;
    const size_t n = text.size();
    uint32_t line = 1;
    bool lineStart = true;
    // line is captured by reference, so the message carries the line reached when the failure is
    // found.
    auto fail = [&](const std::string& m) { throw EffectError(formatError(fileName, line, m)); };

    while (i < n) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (c == '\\' && i + 1 < n && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
            i += 1; // line continuation: the newline is counted but does not start a line
            if (text[i] == '\r')
                ++i;
            if (i < n && text[i] == '\n') {
                ++i;
                ++line;
            }
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            // Stops in front of the newline, so the main loop counts it and marks the next line
            // start.
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            i += 2;
            // Newlines in here are counted but leave lineStart alone: a # after a leading comment
            // can still open a directive, while one after code and a multi-line comment cannot.
            while (i + 1 < n && !(text[i] == '*' && text[i + 1] == '/')) {
                if (text[i] == '\n')
                    ++line;
                ++i;
            }
            if (i + 1 >= n)
                fail("unterminated comment");
            i += 2;
            continue;
        }
        Token t;
        t.file = file;
        t.line = line;
        t.offset = static_cast<uint32_t>(i);
        t.lineStart = lineStart;
        lineStart = false;
        if (isIdentStart(c)) {
            size_t s = i;
            while (i < n && isIdentChar(text[i]))
                ++i;
            t.kind = TokenKind::Identifier;
            t.text = text.substr(s, i - s);
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(text[i + 1]))) {
            size_t s = i;
            if (c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
                i += 2;
                while (i < n && std::isxdigit(static_cast<unsigned char>(text[i])))
                    ++i;
            } else {
                while (i < n && (isDigit(text[i]) || text[i] == '.'))
                    ++i;
                // The exponent is taken only when a digit follows: 1.5e-3f is one token, whereas
                // in 1e+x the + is left for the next token.
                if (i < n && (text[i] == 'e' || text[i] == 'E')) {
                    size_t e = i + 1;
                    if (e < n && (text[e] == '+' || text[e] == '-'))
                        ++e;
                    if (e < n && isDigit(text[e])) {
                        i = e;
                        while (i < n && isDigit(text[i]))
                            ++i;
                    }
                }
            }
            // This also makes 2WEIGHTS a single Number token, a spelling the state tables use.
            while (i < n && isIdentChar(text[i]))
                ++i; // suffixes (f, h, u, l)
            t.kind = TokenKind::Number;
            t.text = text.substr(s, i - s);
        } else if (c == '"') {
            ++i;
            std::string s;
            while (i < n && text[i] != '"') {
                if (text[i] == '\n')
                    fail("newline in string");
                if (text[i] == '\\' && i + 1 < n) {
                    ++i;
                    char e = text[i];
                    // Any other escaped character stands for itself, which is how a quote or a
                    // backslash gets into a string.
                    s += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
                } else {
                    s += text[i];
                }
                ++i;
            }
            if (i >= n)
                fail("unterminated string");
            ++i;
            t.kind = TokenKind::String;
            t.text = std::move(s);
        } else {
            // Whatever is left becomes punctuation, even an unexpected byte. Only the listed pairs
            // are joined, so << comes out as two < tokens.
            t.kind = TokenKind::Punct;
            size_t length = 1;
            for (const char* p : twoCharPuncts) {
                if (i + 1 < n && text[i] == p[0] && text[i + 1] == p[1]) {
                    length = 2;
                    break;
                }
            }
            t.text = text.substr(i, length);
            i += length;
        }
        out.push_back(std::move(t));
    }
    return out;
}

} // namespace Tk3D::Fx
