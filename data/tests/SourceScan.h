// What the game's own sources ask of the data: the calls of a function whose first argument is a
// string literal, and the literals of a prefix, found in the sources of a folder (tests excluded).
//
//   CSourceScan scan(TK_SOURCE_DIR "/game");
//   for (const CLiteralCall& c : scan.literalCalls("getText(")) ... c.literal, c.arguments
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Tk3D::Testing {

struct CLiteralCall {
    std::string file;
    std::string literal;
    // The count of the texts in a braced list right after the literal ("key", {a, b}), or -1
    // when no braced list follows.
    int arguments = -1;
};

class CSourceScan {
public:
    explicit CSourceScan(const std::string& folder)
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::filesystem::path& path = entry.path();
            const std::string ext = path.extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            if (path.string().find("/tests/") != std::string::npos || path.string().find("/fuzz/") != std::string::npos)
                continue;
            std::ifstream in(path, std::ios::binary);
            m_files.push_back({path.string(), std::string((std::istreambuf_iterator<char>(in)), {})});
        }
    }

    // Every `call` (such as "getText(") directly followed by a whole string literal.
    std::vector<CLiteralCall> literalCalls(const std::string& call) const
    {
        std::vector<CLiteralCall> calls;
        for (const auto& [file, text] : m_files) {
            for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
                const bool partOfName = at > 0 &&
                                        (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
                size_t p = at + call.size();
                if (partOfName || p >= text.size() || text[p] != '"')
                    continue;
                const size_t end = text.find('"', p + 1);
                if (end == std::string::npos)
                    continue;
                CLiteralCall c{file, text.substr(p + 1, end - p - 1)};
                // The literal must be the whole first argument.
                size_t q = end + 1;
                while (q < text.size() && text[q] == ' ')
                    ++q;
                if (q >= text.size() || (text[q] != ',' && text[q] != ')'))
                    continue;
                if (text[q] == ',') {
                    ++q;
                    while (q < text.size() && std::isspace(static_cast<unsigned char>(text[q])))
                        ++q;
                    if (q < text.size() && text[q] == '{')
                        c.arguments = bracedCount(text, q);
                }
                calls.push_back(std::move(c));
            }
        }
        return calls;
    }

    // Every whole string literal that starts with `prefix` and has more after it.
    std::vector<std::string> literalsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        const std::string open = "\"" + prefix;
        for (const auto& [file, text] : m_files)
            for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
                const size_t end = text.find('"', at + 1);
                if (end != std::string::npos && end > at + open.size())
                    found.push_back(text.substr(at + 1, end - at - 1));
            }
        return found;
    }

    // The values of the string constants ("kFoulHitOut = "hit_out"") whose names start with
    // `namePrefix`.
    std::vector<std::string> constantsNamed(const std::string& namePrefix) const
    {
        std::vector<std::string> values;
        for (const auto& [file, text] : m_files)
            for (size_t at = text.find(namePrefix); at != std::string::npos; at = text.find(namePrefix, at + 1)) {
                if (at > 0 && isNameChar(text[at - 1]))
                    continue;
                const size_t p = identifierEnd(text, at + namePrefix.size());
                if (text.compare(p, 4, " = \"") != 0)
                    continue;
                const size_t end = text.find('"', p + 4);
                if (end != std::string::npos)
                    values.push_back(text.substr(p + 4, end - p - 4));
            }
        return values;
    }

    // The identifiers passed alone to `call` ("offerAction(kPassBack)").
    std::vector<std::string> identifierCalls(const std::string& call) const
    {
        std::vector<std::string> names;
        for (const auto& [file, text] : m_files)
            for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
                const size_t start = at + call.size();
                const size_t p = identifierEnd(text, start);
                if (p > start && p < text.size() && text[p] == ')')
                    names.push_back(text.substr(start, p - start));
            }
        return names;
    }

private:
    static bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
    static size_t identifierEnd(const std::string& text, size_t p)
    {
        while (p < text.size() && isNameChar(text[p]))
            ++p;
        return p;
    }

    // The number of top-level items of the braced list at `open`.
    static int bracedCount(const std::string& text, size_t open)
    {
        int depth = 0, items = 0;
        bool any = false;
        for (size_t i = open; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '{' || c == '(' || c == '[')
                ++depth;
            else if (c == '}' || c == ')' || c == ']') {
                if (--depth == 0)
                    return any ? items + 1 : 0;
            } else if (c == ',' && depth == 1)
                ++items;
            else if (!std::isspace(static_cast<unsigned char>(c)))
                any = true;
        }
        return -1;
    }

    struct CFile {
        std::string path;
        std::string text;
    };
    std::vector<CFile> m_files;
};

} // namespace Tk3D::Testing
