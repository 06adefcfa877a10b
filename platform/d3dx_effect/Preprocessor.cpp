/*
 * Turns effect text into one flat token stream with directives carried out and macros replaced.
 * Each file is lexed whole, then walked token by token: a # at a line start goes to directive(),
 * and other tokens in an active branch go through emit(), which replaces macros recursively. An
 * include runs the same walk one level deeper, so macros, the work counter and the output are
 * shared by all files. #if lines take a separate path: expand() collects the replaced tokens and a
 * recursive-descent parser works out their integer value.
 */
#include "platform/d3dx_effect/Preprocessor.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <set>

namespace Tk3D::Fx {
namespace {

constexpr int kMaxIncludeDepth = 32;
constexpr size_t kMaxWork = 1000000; // tokens emitted or expanded

class Preprocessor {
public:
    Preprocessor(const Definitions& defines, IncludeHandler* includes) : m_includes(includes)
    {
        for (const auto& [name, value] : defines) {
            // A repeated name keeps the last value, and an empty value defines a macro that
            // expands to nothing but still satisfies #ifdef.
            m_macros[name] = tokenize(value, 0, "(definition)");
            for (Token& t : m_macros[name])
                t.lineStart = false;
        }
    }

    TokenStream run(const std::string& text, const std::string& fileName)
    {
        processFile(text, fileName, 0);
        Token end;
        end.kind = TokenKind::End;
        end.file = 0;
        end.line = m_out.tokens.empty() ? 1 : m_out.tokens.back().line;
        m_out.tokens.push_back(end);
        // A member is not moved implicitly on return; without std::move the whole stream would be
        // copied. The object is good for one run only.
        return std::move(m_out);
    }

private:
    // One open #if. For #if 0 / #elif 1 / #else the pair active, taken goes 0,0 then 1,1 then 0,1,
    // so just one branch is emitted. parentActive keeps the branches of a nested #if off inside
    // skipped text.
    struct Cond {
        bool active; // this branch is being emitted
        bool taken;  // some branch of this #if was taken
        bool parentActive;
    };

    IncludeHandler* m_includes;
    std::map<std::string, std::vector<Token>> m_macros;
    std::vector<std::string> m_active; // macros being expanded
    size_t m_work = 0;
    TokenStream m_out;

    [[noreturn]] void fail(const Token& at, const std::string& message)
    {
        throw EffectError(formatError(m_out.files[at.file].name, at.line, message));
    }

    void processFile(const std::string& text, const std::string& fileName, int depth)
    {
        const auto fileIndex = static_cast<uint32_t>(m_out.files.size());
        // Registered before lexing: token file indexes refer to this entry, and include() reads
        // raw names from the stored text.
        m_out.files.push_back({fileName, text});
        std::vector<Token> toks = tokenize(text, fileIndex, fileName);
        // Local to this call, so an #if has to be closed in the file that opened it.
        std::vector<Cond> conds;
        auto active = [&] { return conds.empty() || conds.back().active; };

        size_t i = 0;
        while (i < toks.size()) {
            if (toks[i].is("#") && toks[i].lineStart) {
                size_t end = i + 1;
                // A directive runs to the next token that starts a line; lines joined by a
                // backslash carry no such mark and stay part of it.
                while (end < toks.size() && !toks[end].lineStart)
                    ++end;
                std::vector<Token> line(toks.begin() + i + 1, toks.begin() + end);
                // Called even in a skipped branch, because nested #if and #endif must still be
                // paired there.
                directive(toks[i], line, conds, depth);
                i = end;
                continue;
            }
            if (active())
                emit(toks[i]);
            ++i;
        }
        if (!conds.empty()) {
            Token at;
            at.file = fileIndex;
            at.line = toks.empty() ? 1 : toks.back().line;
            fail(at, "#if without #endif");
        }
    }

    // A macro is not expanded again inside its own expansion; the total work is bounded, so a chain
    // of macros that doubles at every step fails instead of running for ever.
    bool active(const std::string& name) const
    {
        for (const std::string& a : m_active)
            if (a == name)
                return true;
        return false;
    }

    void spend(const Token& at)
    {
        // Replaced names count as well as their results. If each macro names the next twice, a
        // chain 18 deep costs 2^19 - 1 = 524287 steps and passes; one 19 deep costs 1048575 and
        // fails.
        if (++m_work > kMaxWork)
            fail(at, "the effect text expands too far");
    }

    void emit(const Token& t)
    {
        spend(t);
        if (t.kind == TokenKind::Identifier && !active(t.text)) {
            auto it = m_macros.find(t.text);
            if (it != m_macros.end()) {
                // With A defined as A B, the inner A is found in m_active and goes out as it is,
                // giving A B. A name can be on this stack only once, so the recursion ends.
                m_active.push_back(t.text);
                for (Token r : it->second) {
                    // The token takes the position of the use, not of the #define, so errors point
                    // at the text being expanded.
                    r.file = t.file;
                    r.line = t.line;
                    r.offset = t.offset;
                    r.lineStart = false;
                    emit(r);
                }
                m_active.pop_back();
                return;
            }
        }
        m_out.tokens.push_back(t);
    }

    void directive(const Token& hash, std::vector<Token>& line, std::vector<Cond>& conds, int depth)
    {
        if (line.empty())
            return; // null directive
        const std::string& name = line[0].text;
        const bool active = conds.empty() || conds.back().active;
        if (name == "if" || name == "ifdef" || name == "ifndef") {
            bool value = false;
            if (active) {
                if (name == "if") {
                    value = evaluate(line, 1) != 0;
                } else {
                    if (line.size() < 2 || line[1].kind != TokenKind::Identifier)
                        fail(line[0], "#" + name + " needs a name");
                    value = m_macros.count(line[1].text) != 0;
                    if (name == "ifndef")
                        value = !value;
                }
            }
            conds.push_back({active && value, value, active});
            return;
        }
        if (name == "elif" || name == "else") {
            if (conds.empty())
                fail(line[0], "#" + name + " without #if");
            Cond& c = conds.back();
            bool value = false;
            // Once a branch was taken, a later #elif is not even evaluated.
            if (c.parentActive && !c.taken)
                value = name == "else" ? true : evaluate(line, 1) != 0;
            c.active = value;
            c.taken = c.taken || value;
            return;
        }
        if (name == "endif") {
            if (conds.empty())
                fail(line[0], "#endif without #if");
            conds.pop_back();
            return;
        }
        // Conditionals are handled above this point. What follows acts only in emitted text, so an
        // unknown directive in a skipped branch passes.
        if (!active)
            return;
        if (name == "define") {
            if (line.size() < 2 || line[1].kind != TokenKind::Identifier)
                fail(line[0], "#define needs a name");
            // Touching is judged by offsets: in #define F(x) the F is at 8 and the ( at 9 = 8 + 1,
            // so it fails; #define F (x) is an ordinary macro with body (x).
            if (line.size() > 2 && line[2].is("(") && line[2].offset == line[1].offset + line[1].text.size())
                fail(line[1], "function-like macro '" + line[1].text + "' is not supported");
            // The body is stored unexpanded, so names in it take the meaning they have at the
            // point of use. A redefinition silently replaces the old body.
            m_macros[line[1].text] = std::vector<Token>(line.begin() + 2, line.end());
        } else if (name == "undef") {
            if (line.size() < 2)
                fail(line[0], "#undef needs a name");
            m_macros.erase(line[1].text);
        } else if (name == "include") {
            include(hash, line, depth);
        } else if (name == "error") {
            std::string text;
            for (size_t k = 1; k < line.size(); ++k)
                text += (k > 1 ? " " : "") + line[k].text;
            fail(line[0], "#error " + text);
        } else if (name == "pragma" || name == "line") {
            // nothing to do
        } else {
            fail(line[0], "unknown directive #" + name);
        }
    }

    void include(const Token& hash, const std::vector<Token>& line, int depth)
    {
        bool system = false;
        std::string file;
        if (line.size() >= 2 && line[1].kind == TokenKind::String) {
            file = line[1].text;
        } else if (line.size() >= 2 && line[1].is("<")) {
            // The name is the raw text between the angle brackets.
            const std::string& text = m_out.files[hash.file].text;
            // The offset is that of the < in the raw text. Lexing would split a path such as
            // a/b.fxh into several tokens.
            size_t start = line[1].offset + 1;
            size_t close = text.find('>', start);
            size_t eol = text.find('\n', start);
            if (close == std::string::npos || (eol != std::string::npos && close > eol))
                fail(line[0], "#include <name> is missing '>'");
            // substr copies, which matters: processFile() below appends to m_out.files and may
            // invalidate the reference text.
            file = text.substr(start, close - start);
            system = true;
        } else {
            fail(line[0], "#include needs a file name");
        }
        if (!m_includes)
            fail(line[0], "cannot open include file '" + file + "': no include handler");
        // The main file has depth 0, so 32 nested includes pass and the 33rd fails. The check
        // comes before open(), so there is nothing to close.
        if (depth + 1 > kMaxIncludeDepth)
            fail(line[0], "includes nest too deeply at '" + file + "'");
        std::string text, error;
        if (!m_includes->open(system, file, text, error))
            fail(line[0], "cannot open include file '" + file + "'" + (error.empty() ? "" : ": " + error));
        // The destructor calls close() also when processFile() throws. It exists only after a
        // successful open(), so a refused file is not closed.
        struct Closer {
            IncludeHandler* h;
            ~Closer() { h->close(); }
        } closer{m_includes};
        processFile(text, file, depth + 1);
    }

    // #if expressions over integers.
    long long evaluate(std::vector<Token>& line, size_t start)
    {
        std::vector<Token> expr;
        for (size_t k = start; k < line.size(); ++k) {
            // defined is settled before macro replacement, else the name would be gone: with A
            // defined as 0, defined(A) gives 1 while plain A gives 0.
            if (line[k].is("defined")) {
                bool paren = k + 1 < line.size() && line[k + 1].is("(");
                size_t nameAt = k + (paren ? 2 : 1);
                if (nameAt >= line.size() || line[nameAt].kind != TokenKind::Identifier)
                    fail(line[k], "defined needs a name");
                Token v = line[k];
                v.kind = TokenKind::Number;
                v.text = m_macros.count(line[nameAt].text) ? "1" : "0";
                expr.push_back(v);
                k = nameAt + (paren ? 1 : 0);
                if (paren && (k >= line.size() || !line[k].is(")")))
                    fail(line[nameAt], "defined( is missing ')'");
                continue;
            }
            expand(line[k], expr);
        }
        if (expr.empty())
            fail(line[0], "#" + line[0].text + " needs an expression");
        size_t pos = 0;
        long long v = parseOr(expr, pos);
        if (pos != expr.size())
            fail(expr[pos], "unexpected '" + expr[pos].text + "' in #if expression");
        return v;
    }

    // Follows the same replacement rule as emit(), but fills a list for the expression parser;
    // both share m_active and the work limit.
    void expand(const Token& t, std::vector<Token>& out)
    {
        spend(t);
        auto it = t.kind == TokenKind::Identifier && !active(t.text) ? m_macros.find(t.text) : m_macros.end();
        if (it == m_macros.end()) {
            out.push_back(t);
            return;
        }
        m_active.push_back(t.text);
        for (Token r : it->second) {
            r.file = t.file;
            r.line = t.line;
            expand(r, out);
        }
        m_active.pop_back();
    }

    // e must not be empty, since the failure is reported at its last token; evaluate() checks that
    // first.
    const Token& at(const std::vector<Token>& e, size_t pos)
    {
        if (pos >= e.size())
            fail(e.back(), "#if expression ends early");
        return e[pos];
    }

    // Each level parses the tighter-binding one for its operands: or, and, comparison, sum,
    // product, unary. On return pos is at the first token not consumed.
    long long parseOr(const std::vector<Token>& e, size_t& pos)
    {
        long long v = parseAnd(e, pos);
        while (pos < e.size() && e[pos].is("||")) {
            ++pos;
            // r is read in a statement of its own: inside v || ..., C++ would skip the call when v
            // is non-zero and leave pos in front of the operand.
            long long r = parseAnd(e, pos);
            v = (v || r);
        }
        return v;
    }
    long long parseAnd(const std::vector<Token>& e, size_t& pos)
    {
        long long v = parseCompare(e, pos);
        while (pos < e.size() && e[pos].is("&&")) {
            ++pos;
            long long r = parseCompare(e, pos);
            v = (v && r);
        }
        return v;
    }
    long long parseCompare(const std::vector<Token>& e, size_t& pos)
    {
        long long v = parseSum(e, pos);
        while (pos < e.size()) {
            const std::string& op = e[pos].text;
            if (e[pos].kind != TokenKind::Punct)
                break;
            if (op != "==" && op != "!=" && op != "<" && op != ">" && op != "<=" && op != ">=")
                break;
            ++pos;
            long long r = parseSum(e, pos);
            // Chains fold from the left: 3 > 2 > 1 becomes 1 > 1, which is 0.
            v = op == "=="   ? v == r
                : op == "!=" ? v != r
                : op == "<"  ? v < r
                : op == ">"  ? v > r
                : op == "<=" ? v <= r
                             : v >= r;
        }
        return v;
    }
    long long parseSum(const std::vector<Token>& e, size_t& pos)
    {
        long long v = parseProduct(e, pos);
        while (pos < e.size() && (e[pos].is("+") || e[pos].is("-"))) {
            bool plus = e[pos].is("+");
            ++pos;
            long long r = parseProduct(e, pos);
            // Computed unsigned so that overflow wraps instead of being undefined.
            v = plus ? static_cast<long long>(static_cast<unsigned long long>(v) + static_cast<unsigned long long>(r))
                     : static_cast<long long>(static_cast<unsigned long long>(v) - static_cast<unsigned long long>(r));
        }
        return v;
    }
    long long parseProduct(const std::vector<Token>& e, size_t& pos)
    {
        long long v = parseUnary(e, pos);
        while (pos < e.size() && (e[pos].is("*") || e[pos].is("/") || e[pos].is("%"))) {
            const Token& op = e[pos];
            ++pos;
            long long r = parseUnary(e, pos);
            if (op.is("*")) {
                v = static_cast<long long>(static_cast<unsigned long long>(v) * static_cast<unsigned long long>(r));
            } else {
                if (r == 0)
                    fail(op, "division by zero in #if expression");
                // The one quotient that does not fit in long long; the language leaves it
                // undefined for % too.
                if (v == LLONG_MIN && r == -1)
                    fail(op, "overflow in #if expression");
                v = op.is("/") ? v / r : v % r;
            }
        }
        return v;
    }
    long long parseUnary(const std::vector<Token>& e, size_t& pos)
    {
        const Token& t = at(e, pos);
        if (t.is("!")) {
            ++pos;
            return !parseUnary(e, pos);
        }
        if (t.is("-")) {
            ++pos;
            return static_cast<long long>(0ULL - static_cast<unsigned long long>(parseUnary(e, pos)));
        }
        if (t.is("+")) {
            ++pos;
            return parseUnary(e, pos);
        }
        if (t.is("(")) {
            ++pos;
            long long v = parseOr(e, pos);
            if (!at(e, pos).is(")"))
                fail(e[pos], "missing ')' in #if expression");
            ++pos;
            return v;
        }
        ++pos;
        // Base 0 reads 0x10 as 16 and 010 as 8. Conversion stops at a suffix, so 10u is 10.
        if (t.kind == TokenKind::Number)
            return static_cast<long long>(std::strtoull(t.text.c_str(), nullptr, 0));
        if (t.kind == TokenKind::Identifier)
            return 0; // an unknown name counts as 0
        fail(t, "unexpected '" + t.text + "' in #if expression");
    }
};

} // namespace

// Each call builds a fresh Preprocessor, so no macros carry over. includes may be null as long as
// no active #include is reached.
TokenStream preprocess(const std::string& text, const std::string& fileName, const Definitions& defines,
                       IncludeHandler* includes)
{
    return Preprocessor(defines, includes).run(text, fileName);
}

} // namespace Tk3D::Fx
