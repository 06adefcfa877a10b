// Tokens of effect text, with the file and line they come from.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tk3D::Fx {

enum class TokenKind : uint8_t { Identifier, Number, String, Punct, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;  // string tokens: the contents without quotes
    uint32_t file = 0; // index into TokenStream::files
    uint32_t line = 0;
    uint32_t offset = 0; // byte offset of the token in its file's text
    bool lineStart = false;

    bool is(const char* s) const { return kind != TokenKind::End && kind != TokenKind::String && text == s; }
};

struct SourceFile {
    std::string name;
    std::string text;
};

// The preprocessed effect: tokens in order, and the text of every file they come from.
struct TokenStream {
    std::vector<SourceFile> files;
    std::vector<Token> tokens; // always ends with an End token
};

// An error in effect text; the message already carries "file(line): error: ".
class EffectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string formatError(const std::string& file, uint32_t line, const std::string& message);

// Splits one file's text into tokens (comments dropped). Throws EffectError.
std::vector<Token> tokenize(const std::string& text, uint32_t file, const std::string& fileName);

} // namespace Tk3D::Fx
