/*
 * Parses an effect by recursive descent, walking one token list with a single cursor until the End
 * token. Top-level items take one of three ways: techniques and parameters become entries of
 * EffectData, while structures, functions and static variables are copied as text into m_hlsl.
 * Numeric and sampler parameters go both ways, since shader code needs their declarations too.
 * Once the last token is read, the gathered text becomes the source of the shaders written with
 * compile. States refer to parameters and shaders by index, and names are looked up among the
 * parameters read so far, so a parameter has to be declared before its use. Errors leave as
 * EffectError with file and line, and no partial result is returned.
 */
#include "platform/d3dx_effect/EffectParser.h"

#include "platform/d3dx_effect/StateTable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/core/NameCompare.h"

namespace Tk3D::Fx {
namespace {

// Values are kept as 32-bit words whatever their type, so a float is stored by its bit pattern:
// 1.0f becomes 0x3f800000. memcpy does this without breaking the aliasing rules.
uint32_t floatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Shape of a type before array size and name are known. Objects have 0 rows and columns, scalars 1
// x 1, vectors 1 x n.
struct TypeInfo {
    ParamClass cls;
    ParamType type;
    uint32_t rows, columns;
};

// Reads a type name such as float, float3, float4x4, int2, bool, half3, matrix, vector, texture2D.
bool parseTypeName(const std::string& name, TypeInfo& out)
{
    struct Object {
        const char* name;
        ParamType type;
    };
    static const Object objects[] = {
        {"string", ParamType::String},
        {"texture", ParamType::Texture},
        {"texture1D", ParamType::Texture1D},
        {"texture2D", ParamType::Texture2D},
        {"texture3D", ParamType::Texture3D},
        {"textureCUBE", ParamType::TextureCube},
        {"sampler", ParamType::Sampler},
        {"sampler1D", ParamType::Sampler1D},
        {"sampler2D", ParamType::Sampler2D},
        {"sampler3D", ParamType::Sampler3D},
        {"samplerCUBE", ParamType::SamplerCube},
        {"PixelShader", ParamType::PixelShader},
        {"VertexShader", ParamType::VertexShader},
    };
    // Object names go through equalsIgnoringCase, but the numeric names below are compared
    // exactly, so Float4 is not a type.
    for (const Object& o : objects) {
        if (equalsIgnoringCase(name, o.name)) {
            out = {ParamClass::Object, o.type, 0, 0};
            return true;
        }
    }
    // Matrices start out as MatrixColumns; declaration() turns them into MatrixRows when row_major
    // was given.
    if (name == "matrix") {
        out = {ParamClass::MatrixColumns, ParamType::Float, 4, 4};
        return true;
    }
    if (name == "vector") {
        out = {ParamClass::Vector, ParamType::Float, 1, 4};
        return true;
    }
    struct Scalar {
        const char* name;
        ParamType type;
    };
    // half and double collapse into Float, so they are stored in 32 bits and emitParameterHlsl()
    // writes them as float.
    static const Scalar scalars[] = {{"float", ParamType::Float},
                                     {"half", ParamType::Float},
                                     {"double", ParamType::Float},
                                     {"int", ParamType::Int},
                                     {"bool", ParamType::Bool}};
    for (const Scalar& s : scalars) {
        size_t len = std::strlen(s.name);
        // Just the prefix has to match here; what is left decides the shape. A suffix that fits
        // none of the forms, as in int5, ends in false.
        if (name.compare(0, len, s.name) != 0)
            continue;
        std::string rest = name.substr(len);
        if (rest.empty()) {
            out = {ParamClass::Scalar, s.type, 1, 1};
            return true;
        }
        // float3 leaves "3", which gives 1 row and 3 columns.
        if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
            out = {ParamClass::Vector, s.type, 1, uint32_t(rest[0] - '0')};
            return true;
        }
        // float4x3 leaves "4x3", which gives 4 rows and 3 columns.
        if (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' && rest[2] >= '1' &&
            rest[2] <= '4') {
            out = {ParamClass::MatrixColumns, s.type, uint32_t(rest[0] - '0'), uint32_t(rest[2] - '0')};
            return true;
        }
    }
    return false;
}

// Holds the cursor and the two outputs, m_data and m_hlsl. The token stream is only referenced, so
// it must outlive the parser.
class Parser {
public:
    explicit Parser(const TokenStream& ts) : m_ts(ts) {}

    // Shader sources are filled in after the loop because a technique may name a function that is
    // defined further down. Assembly shaders already have their own text. The result is moved out,
    // so a parser is good for one run.
    EffectData run()
    {
        while (!peek().kind_is(TokenKind::End))
            topLevel();
        for (Shader& s : m_data.shaders)
            if (s.kind == ShaderKind::Compiled)
                s.source = m_hlsl;
        return std::move(m_data);
    }

private:
    const TokenStream& m_ts;
    // Stays a valid index: next() does not step beyond the last token.
    size_t m_pos = 0;
    EffectData m_data;
    std::string m_hlsl; // the effect's functions, structures and parameters for the shader compiler
    // The line, counted from 1, on which the next text added to m_hlsl lands. Whoever appends a
    // newline must raise it as well, or the padding in hlslToken() goes wrong.
    uint32_t m_hlslLine = 1;

    struct Peek {
        const Token& t;
        bool kind_is(TokenKind k) const { return t.kind == k; }
    };
    Peek peek() const { return {tok()}; }
    // Looking beyond the end gives the last token, so lookahead such as tok(2) needs no bounds
    // check. This relies on a list that is not empty, which parseEffect() checks, and that closes
    // with an End token, since the loops stop on that kind.
    const Token& tok(size_t ahead = 0) const
    {
        size_t p = m_pos + ahead;
        return p < m_ts.tokens.size() ? m_ts.tokens[p] : m_ts.tokens.back();
    }
    // The reference points into the token list, not at the cursor, so it stays valid after later
    // calls. Callers use this to keep a token for error messages.
    const Token& next()
    {
        const Token& t = tok();
        if (m_pos < m_ts.tokens.size() - 1)
            ++m_pos;
        return t;
    }
    [[noreturn]] void fail(const Token& at, const std::string& message) const
    {
        // The conditional yields a temporary string, which the reference keeps alive until the
        // throw. A file index out of range is shown as "?".
        const std::string& file = at.file < m_ts.files.size() ? m_ts.files[at.file].name : std::string("?");
        throw EffectError(formatError(file, at.line, message));
    }
    std::string describe(const Token& t) const
    {
        return t.kind == TokenKind::End ? std::string("end of file") : "'" + t.text + "'";
    }
    void expect(const char* s)
    {
        if (!tok().is(s))
            fail(tok(), std::string("expected '") + s + "' but found " + describe(tok()));
        next();
    }
    bool accept(const char* s)
    {
        if (!tok().is(s))
            return false;
        next();
        return true;
    }
    // Takes one identifier and answers its text; what is the wording used in the error message.
    std::string identifier(const char* what)
    {
        if (tok().kind != TokenKind::Identifier)
            fail(tok(), std::string("expected ") + what + " but found " + describe(tok()));
        return next().text;
    }

    // ---- top level -------------------------------------------------------------------------

    void topLevel()
    {
        // A lone ';' is dropped and does not reach m_hlsl.
        if (accept(";"))
            return;
        if (tok().is("technique") || tok().is("technique9") || tok().is("Technique")) {
            technique();
            return;
        }
        // Structures and typedefs matter to the shader compiler alone, so they are copied as they
        // stand.
        if (tok().is("struct") || tok().is("typedef")) {
            size_t from = m_pos;
            size_t to = skipDeclarationWithBlocks();
            copyCode(from, to);
            return;
        }
        // Modifiers.
        size_t start = m_pos;
        // Three modifiers change the result; the others are accepted and passed over. The position
        // before them is kept in start, so that code copied as text can go back and include them.
        bool isStatic = false, rowMajor = false, shared = false;
        while (tok().kind == TokenKind::Identifier) {
            const std::string& m = tok().text;
            if (m == "static")
                isStatic = true;
            else if (m == "row_major")
                rowMajor = true;
            else if (m == "shared")
                shared = true;
            else if (m != "uniform" && m != "const" && m != "extern" && m != "volatile" && m != "column_major" &&
                     m != "inline")
                break;
            next();
        }
        // A function: type name ( ... ) ... { ... }
        if (tok().kind == TokenKind::Identifier && tok(1).kind == TokenKind::Identifier && tok(2).is("(")) {
            m_pos = start;
            size_t to = skipDeclarationWithBlocks();
            copyCode(start, to);
            return;
        }
        // A static variable becomes code and no entry in m_data.parameters, so a state cannot
        // refer to it.
        if (isStatic) {
            m_pos = start;
            size_t to = skipDeclarationWithBlocks();
            copyCode(start, to);
            return;
        }
        Parameter p = declaration(false, rowMajor);
        // Bit 0 of flags records shared; declaration() uses bit 2 for annotations.
        if (shared)
            p.flags |= 1;
        // Must come before the push_back, which moves p away.
        emitParameterHlsl(p);
        m_data.parameters.push_back(std::move(p));
    }

    // Skips up to and including the ';' or the closing '}' of a top-level item; answers the end.
    size_t skipDeclarationWithBlocks()
    {
        int depth = 0;
        while (!peek().kind_is(TokenKind::End)) {
            const Token& t = next();
            if (t.is("{"))
                ++depth;
            else if (t.is("}")) {
                // A brace that closes the outermost block ends a function. If ';' follows, as in
                // static const float a[2] = {1, 2};, the loop goes on and takes the ';' as part of
                // the item.
                if (--depth == 0 && !tok().is(";"))
                    return m_pos;
            } else if (t.is(";") && depth == 0) {
                return m_pos;
            }
        }
        if (depth != 0)
            fail(tok(), "missing '}' at end of file");
        return m_pos;
    }

    void hlslToken(const Token& t)
    {
        while (m_hlslLine < t.line) {
            m_hlsl += '\n';
            ++m_hlslLine;
        }
        // Tokens carry no spacing, so without this blank two neighbours such as return and x would
        // run together.
        if (!m_hlsl.empty() && m_hlsl.back() != '\n')
            m_hlsl += ' ';
        // The text of a string token comes without its quotes, so they are put back.
        if (t.kind == TokenKind::String)
            m_hlsl += '"' + t.text + '"';
        else
            m_hlsl += t.text;
    }

    // Copies the tokens from up to, but not including, to. The newline at the end keeps the next
    // item from being joined to this one.
    void copyCode(size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            hlslToken(m_ts.tokens[i]);
        m_hlsl += '\n';
        ++m_hlslLine;
    }

    // Rebuilds a declaration from the parsed parameter. Semantic, annotations and initial value
    // are left out. A 4 x 3 float matrix World with 2 elements at register c8 comes out as
    // float4x3 World[2] : register(c8);
    void emitParameterHlsl(const Parameter& p)
    {
        // Textures, strings and shader parameters get no line in the compiler's text.
        if (!isNumeric(p.type) && !isSampler(p.type))
            return;
        std::string decl;
        if (p.cls == ParamClass::MatrixRows)
            decl += "row_major ";
        // Both name tables are indexed by ParamType, so their order must follow the enumeration:
        // void, bool, int, float from 0 on, and the five sampler types in one run starting at
        // Sampler.
        static const char* const scalarNames[] = {"void", "bool", "int", "float"};
        if (isSampler(p.type)) {
            static const char* const samplerNames[] = {"sampler", "sampler1D", "sampler2D", "sampler3D", "samplerCUBE"};
            decl += samplerNames[uint32_t(p.type) - uint32_t(ParamType::Sampler)];
        } else {
            decl += scalarNames[uint32_t(p.type)];
            if (p.cls == ParamClass::Vector)
                decl += std::to_string(p.columns);
            if (p.cls == ParamClass::MatrixRows || p.cls == ParamClass::MatrixColumns)
                decl += std::to_string(p.rows) + "x" + std::to_string(p.columns);
        }
        decl += " " + p.name;
        if (p.elements)
            decl += "[" + std::to_string(p.elements) + "]";
        if (p.registerSet)
            decl += std::string(" : register(") + p.registerSet + std::to_string(p.registerIndex) + ")";
        // This line is not padded to its place in the source. Counting its newline still lets the
        // next copied token pad by the right amount.
        m_hlsl += decl + ";\n";
        ++m_hlslLine;
    }

    // ---- declarations ----------------------------------------------------------------------

    // type name [n] (: semantic | : register(xN))* <annotations> (= initializer)? ;
    Parameter declaration(bool annotation, bool rowMajor)
    {
        // Serves parameters and annotations alike. Annotations take neither semantic, register nor
        // annotations of their own, and must be numbers or strings.
        Parameter p;
        const Token& typeTok = tok();
        std::string typeName = identifier("a type");
        TypeInfo type;
        if (!parseTypeName(typeName, type))
            fail(typeTok, "unknown type '" + typeName + "'");
        if (annotation && !isNumeric(type.type) && type.type != ParamType::String)
            fail(typeTok, "an annotation must be a number or a string, not '" + typeName + "'");
        // row_major has no effect on scalars, vectors and objects.
        if (rowMajor && type.cls == ParamClass::MatrixColumns)
            type.cls = ParamClass::MatrixRows;
        p.cls = type.cls;
        p.type = type.type;
        p.rows = type.rows;
        p.columns = type.columns;
        p.name = identifier("a name");
        if (accept("[")) {
            const Token& n = tok();
            if (n.kind != TokenKind::Number)
                fail(n, "expected an array size");
            // Base 0 also takes hexadecimal, so [0x10] means 16 elements. Zero is refused because
            // elements == 0 stands for a parameter that is not an array.
            long long count = std::strtoll(n.text.c_str(), nullptr, 0);
            if (count <= 0 || count > 65536)
                fail(n, "bad array size " + n.text);
            p.elements = static_cast<uint32_t>(count);
            next();
            expect("]");
        }
        // Semantic and register may come in either order; if one is repeated, the last one counts.
        while (!annotation && accept(":")) {
            if (tok().is("register")) {
                next();
                expect("(");
                const Token& r = tok();
                std::string reg = identifier("a register");
                char set = static_cast<char>(std::tolower(static_cast<unsigned char>(reg[0])));
                // One letter and one to four digits: C12 gives set 'c' and index 12. The digit
                // limit keeps the index below 10000, so strtoul cannot overflow.
                if ((set != 'c' && set != 'i' && set != 'b' && set != 's') || reg.size() < 2 ||
                    reg.find_first_not_of("0123456789", 1) != std::string::npos || reg.size() > 5)
                    fail(r, "bad register '" + reg + "'");
                p.registerSet = set;
                p.registerIndex = static_cast<uint32_t>(std::strtoul(reg.c_str() + 1, nullptr, 10));
                // registerCount() works from p, so type, array size and register set have to be
                // filled in before this test.
                if (p.registerIndex + registerCount(p) > 65536)
                    fail(r, "register range of '" + p.name + "' is too large");
                expect(")");
            } else {
                p.semantic = identifier("a semantic");
            }
        }
        if (!annotation && tok().is("<"))
            p.annotations = annotations();
        if (accept("="))
            initializer(p);
        if (annotation)
            p.flags |= 4;
        expect(";");
        return p;
    }

    // Reads complete declarations, each with its own ';', as in <string Name = "x";>. The End test
    // is there to report the missing '>' instead of a missing type name.
    std::vector<Parameter> annotations()
    {
        expect("<");
        std::vector<Parameter> list;
        while (!tok().is(">")) {
            if (peek().kind_is(TokenKind::End))
                fail(tok(), "missing '>' after annotations");
            list.push_back(declaration(true, false));
        }
        next();
        return list;
    }

    // The form of the value follows from the parameter's type: a string token, a sampler_state
    // block, a shader or a list of numbers. Textures end in an error.
    void initializer(Parameter& p)
    {
        if (p.type == ParamType::String) {
            if (tok().kind != TokenKind::String)
                fail(tok(), "expected a string for '" + p.name + "'");
            p.text = next().text;
            return;
        }
        if (isSampler(p.type)) {
            if (!tok().is("sampler_state"))
                fail(tok(), "expected sampler_state for '" + p.name + "'");
            next();
            expect("{");
            while (!accept("}")) {
                if (peek().kind_is(TokenKind::End))
                    fail(tok(), "missing '}' in sampler_state");
                StateAssignment s = stateAssignment(true);
                p.samplerStates.push_back(std::move(s));
            }
            return;
        }
        // One shader is read and its index goes to all elements of an array. NULL gives -1, which
        // is stored as 0xffffffff.
        if (p.type == ParamType::VertexShader || p.type == ParamType::PixelShader) {
            int32_t shader = shaderValue(p.type == ParamType::PixelShader);
            p.value.assign(p.elementCount(), static_cast<uint32_t>(shader));
            return;
        }
        if (!isNumeric(p.type))
            fail(tok(), "'" + p.name + "' cannot have an initial value");
        std::vector<double> numbers;
        const Token& at = tok();
        numberList(numbers);
        // The count has to match exactly; a short list is not filled up and a long one is not cut.
        if (numbers.size() != p.componentCount())
            fail(at, "'" + p.name + "' needs " + std::to_string(p.componentCount()) + " initial values, found " +
                         std::to_string(numbers.size()));
        p.value = convertNumbers(numbers, p.type);
    }

    // Turns numbers into stored words of the given type. 2.7 becomes 2 for an int, 1 for a bool
    // and the bits of 2.7f for a float.
    static std::vector<uint32_t> convertNumbers(const std::vector<double>& numbers, ParamType type)
    {
        std::vector<uint32_t> out;
        out.reserve(numbers.size());
        for (double d : numbers) {
            if (type == ParamType::Float)
                out.push_back(floatBits(static_cast<float>(d)));
            else if (type == ParamType::Bool)
                out.push_back(d != 0 ? 1u : 0u);
            else
                out.push_back(static_cast<uint32_t>(clampToInt(d)));
        }
        return out;
    }

    // Converting a double outside the range of int32_t is undefined in C++, so the limits are
    // handled first: 3e9 gives 2147483647 and NaN, the one value not equal to itself, gives 0.
    static int32_t clampToInt(double d)
    {
        if (!(d == d))
            return 0;
        if (d >= 2147483647.0)
            return std::numeric_limits<int32_t>::max();
        if (d <= -2147483648.0)
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(d);
    }

    // Numbers, braces, constructors (float4(...)), true/false, unary minus; commas between.
    void numberList(std::vector<double>& out)
    {
        // Braces and constructor parentheses share one depth count and are flattened away. {
        // float2(1, 2), 3 } goes to depth 1, then 2, reads 1 and 2, falls back to 1 at ')', reads
        // 3 and ends at depth 0 with 1, 2, 3. Without any bracket exactly one number is read.
        int depth = 0;
        do {
            if (tok().is("{")) {
                next();
                ++depth;
                // In a do loop, continue jumps to the condition; depth was just raised, so the
                // loop goes on.
                continue;
            }
            // The name only has to be a known type. Its arguments are counted by the caller
            // together with the other values.
            if (tok().kind == TokenKind::Identifier && tok(1).is("(")) {
                TypeInfo t;
                if (!parseTypeName(tok().text, t))
                    fail(tok(), "unknown constructor '" + tok().text + "'");
                next();
                next();
                ++depth;
                continue;
            }
            out.push_back(number());
            if (out.size() > 65536)
                fail(tok(), "too many values");
            while (depth > 0 && (tok().is("}") || tok().is(")"))) {
                next();
                --depth;
            }
            // Inside brackets a comma must follow. The inner loop then closes brackets right
            // behind it, so {1, 2, } is accepted with two values.
            if (depth > 0) {
                expect(",");
                while (tok().is("}") || tok().is(")")) {
                    next();
                    --depth;
                } // trailing comma
            }
        } while (depth > 0);
    }

    // Signs may be repeated and each '-' flips the result, so - -2 is 2. true and false count as 1
    // and 0.
    double number()
    {
        bool negative = false;
        while (tok().is("-") || tok().is("+")) {
            if (tok().is("-"))
                negative = !negative;
            next();
        }
        const Token& t = tok();
        double v;
        if (t.is("true") || t.is("TRUE"))
            v = 1;
        else if (t.is("false") || t.is("FALSE"))
            v = 0;
        else if (t.kind == TokenKind::Number)
            v = parseNumber(t);
        else
            fail(t, "expected a number but found " + describe(t));
        next();
        return negative ? -v : v;
    }

    double parseNumber(const Token& t) const
    {
        const std::string& s = t.text;
        // Hexadecimal is settled before the search for '.' and 'e', because e is a hex digit too:
        // 0x1E is 30 and no exponent.
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
            return static_cast<double>(std::strtoull(s.c_str(), nullptr, 16));
        bool isFloat = s.find_first_of(".eE") != std::string::npos && !(s.size() > 1 && s[0] == '0' && (s[1] == 'x'));
        // Base 10 is given outright, so a leading zero does not mean octal: 010 is 10.
        if (!isFloat)
            return static_cast<double>(std::strtoull(s.c_str(), nullptr, 10));
        // strtod stops at the first character that does not fit, so a suffix like the f in 0.5f is
        // ignored.
        return std::strtod(s.c_str(), nullptr);
    }

    // ---- techniques --------------------------------------------------------------------------

    void technique()
    {
        // Steps over the keyword. Names and annotations are optional for the technique and its
        // passes; a missing name stays empty.
        next();
        Technique t;
        if (tok().kind == TokenKind::Identifier)
            t.name = next().text;
        if (tok().is("<"))
            t.annotations = annotations();
        expect("{");
        while (!accept("}")) {
            // Also catches a technique that is not closed, as the End token is not "pass".
            if (!tok().is("pass"))
                fail(tok(), "expected 'pass' but found " + describe(tok()));
            next();
            Pass p;
            if (tok().kind == TokenKind::Identifier)
                p.name = next().text;
            if (tok().is("<"))
                p.annotations = annotations();
            expect("{");
            while (!accept("}")) {
                if (peek().kind_is(TokenKind::End))
                    fail(tok(), "missing '}' in pass");
                p.states.push_back(stateAssignment(false));
            }
            t.passes.push_back(std::move(p));
        }
        m_data.techniques.push_back(std::move(t));
    }

    // Compares names exactly and answers the first match, or -1. Parameters are only appended, so
    // an index handed out stays right for the rest of the run.
    int32_t findParameter(const std::string& name) const
    {
        for (size_t i = 0; i < m_data.parameters.size(); ++i)
            if (m_data.parameters[i].name == name)
                return static_cast<int32_t>(i);
        return -1;
    }

    // Reads name [index] = value; for passes and sampler_state blocks. The table entry from
    // findState() decides whether an index is allowed and how the value is read.
    StateAssignment stateAssignment(bool inSampler)
    {
        const Token& nameTok = tok();
        std::string name = identifier("a state name");
        const StateInfo* info = findState(name);
        if (!info)
            fail(nameTok, "unknown state '" + name + "'");
        if (inSampler && info->kind != StateKind::SamplerState && info->kind != StateKind::Texture)
            fail(nameTok, "state '" + name + "' cannot be set in a sampler_state");
        StateAssignment s;
        s.kind = info->kind;
        s.valueKind = info->valueKind;
        s.code = info->code;
        s.line = nameTok.line;
        if (accept("[")) {
            const Token& n = tok();
            if (n.kind != TokenKind::Number)
                fail(n, "expected an index");
            unsigned long long index = std::strtoull(n.text.c_str(), nullptr, 0);
            // An index is accepted for indexed states in a pass, up to and including maxIndex.
            if (!info->indexed || inSampler || index > info->maxIndex)
                fail(n, "bad index " + n.text + " for '" + name + "'");
            s.index = static_cast<uint32_t>(index);
            next();
            expect("]");
        }
        // For transforms the index is part of the state code: [2] gives the table's code plus 2.
        // Other states keep it in s.index alone.
        if (s.kind == StateKind::Transform && info->indexed)
            s.code += s.index;
        expect("=");
        stateValue(*info, s);
        expect(";");
        return s;
    }

    // A parameter given as <name>, (name) or name.
    bool parameterReference(int32_t& param)
    {
        // Tries a reference and goes back to the saved position if it is none, so the caller can
        // read the same tokens as a literal such as (1). A bare name that is both a parameter and
        // a named value of the state is taken as the parameter.
        size_t save = m_pos;
        bool angle = accept("<");
        bool paren = !angle && accept("(");
        if (tok().kind == TokenKind::Identifier) {
            int32_t found = findParameter(tok().text);
            if (found >= 0 && ((angle && tok(1).is(">")) || (paren && tok(1).is(")")) || (!angle && !paren))) {
                next();
                if (angle || paren)
                    next();
                param = found;
                return true;
            }
            // '<' opens nothing but a reference in this place, so there is no other reading to
            // fall back on.
            if (angle)
                fail(tok(), "unknown parameter '" + tok().text + "'");
        }
        m_pos = save;
        return false;
    }

    // Textures, samplers and shaders need a parameter of their own kind; the remaining value kinds
    // take any numeric one, and its component count is not looked at.
    void checkParamType(const Token& at, const StateInfo& info, const Parameter& p)
    {
        bool ok = true;
        switch (info.valueKind) {
        case ValueKind::TextureRef:
            ok = isTexture(p.type);
            break;
        case ValueKind::SamplerRef:
            ok = isSampler(p.type);
            break;
        case ValueKind::Shader:
            ok = p.type == (info.kind == StateKind::PixelShader ? ParamType::PixelShader : ParamType::VertexShader);
            break;
        default:
            ok = isNumeric(p.type);
            break;
        }
        if (!ok)
            fail(at, "parameter '" + p.name + "' does not fit state '" + info.name + "'");
    }

    void stateValue(const StateInfo& info, StateAssignment& s)
    {
        const Token& at = tok();
        int32_t param = -1;
        // Shader states come first because NULL, asm and compile are handled by shaderValue(), not
        // by the literal code below.
        if (info.valueKind == ValueKind::Shader) {
            if (parameterReference(param)) {
                checkParamType(at, info, m_data.parameters[size_t(param)]);
                s.parameter = param;
                return;
            }
            s.shader = shaderValue(info.kind == StateKind::PixelShader);
            return;
        }
        if (parameterReference(param)) {
            checkParamType(at, info, m_data.parameters[size_t(param)]);
            s.parameter = param;
            return;
        }
        // These states have no literal form except NULL, which leaves s.parameter as it was
        // constructed.
        if (info.valueKind == ValueKind::TextureRef || info.valueKind == ValueKind::SamplerRef) {
            if (tok().is("NULL") || tok().is("null")) {
                next();
                return;
            }
            fail(at, std::string("state '") + info.name + "' needs a parameter, found " + describe(at));
        }
        bool paren = false;
        if (tok().is("(")) { // "(value)" around a literal
            paren = true;
            next();
        }
        // A color can be written as one packed number, such as 0xff00ff00, or as four components
        // in braces or a constructor. A bracket or a name followed by '(' selects the second form.
        if (info.valueKind == ValueKind::Dword ||
            (info.valueKind == ValueKind::Color && tok().kind != TokenKind::Punct &&
             !(tok().kind == TokenKind::Identifier && tok(1).is("(")))) {
            uint32_t v = 0;
            do {
                const Token& t = tok();
                uint32_t part = 0;
                if (t.kind == TokenKind::Identifier) {
                    // The state's own names have precedence; TRUE and FALSE are the fallback for
                    // all states read as a dword.
                    if (!findNamedValue(info.values, t.text, part) && !findNamedValue(kBoolNames(), t.text, part))
                        fail(t, "unknown value '" + t.text + "' for state '" + info.name + "'");
                    next();
                } else {
                    double d = number();
                    // Only negative numbers go through the signed clamp, where -1 becomes
                    // 0xffffffff. Values from 2147483648 on, such as 0xff00ff00, fit a uint32_t
                    // but would be cut off there.
                    part = d < 0 ? static_cast<uint32_t>(clampToInt(d))
                                 : (d > 4294967295.0 ? 0xffffffffu : static_cast<uint32_t>(d));
                }
                v |= part;
            } while (accept("|"));
            s.literal = {v};
        } else {
            std::vector<double> numbers;
            numberList(numbers);
            // 0 means there is no fixed count; Vector and Floats have their own limits below.
            size_t need = info.valueKind == ValueKind::Float    ? 1
                          : info.valueKind == ValueKind::Matrix ? 16
                          : info.valueKind == ValueKind::Color  ? 4
                                                                : 0;
            if (info.valueKind == ValueKind::Floats && numbers.size() > 1024)
                fail(at, std::string("state '") + info.name + "' takes at most 1024 values");
            if (info.valueKind == ValueKind::Vector && (numbers.empty() || numbers.size() > 4))
                fail(at, std::string("state '") + info.name + "' needs 1 to 4 values");
            if (need && numbers.size() != need)
                fail(at, std::string("state '") + info.name + "' needs " + std::to_string(need) + " values");
            if (info.valueKind == ValueKind::Color) {
                // Clamps to 0..1 and rounds. Components come as r, g, b, a and are packed with
                // alpha on top: float4(1, 0.5, 0, 1) gives 255, 128, 0, 255 and so 0xffff8000.
                auto byte = [](double d) {
                    return static_cast<uint32_t>(std::lround(std::fmin(1.0, std::fmax(0.0, d)) * 255.0));
                };
                s.literal = {byte(numbers[3]) << 24 | byte(numbers[0]) << 16 | byte(numbers[1]) << 8 |
                             byte(numbers[2])};
            } else {
                // Stored as float bits even when written as whole numbers: 1 becomes 0x3f800000.
                s.literal = convertNumbers(numbers, ParamType::Float);
            }
        }
        if (paren)
            expect(")");
    }

    // The entry with a null name closes the table, as no length is passed to findNamedValue().
    static const NamedValue* kBoolNames()
    {
        static const NamedValue names[] = {{"TRUE", 1}, {"FALSE", 0}, {nullptr, 0}};
        return names;
    }

    // asm { ... } | compile profile function() | NULL ; answers the shader index or -1.
    int32_t shaderValue(bool pixel)
    {
        const Token& at = tok();
        if (at.is("NULL") || at.is("null")) {
            next();
            return -1;
        }
        // File and line are kept with the shader so that later messages can name the place.
        Shader sh;
        sh.pixel = pixel;
        sh.file = at.file < m_ts.files.size() ? m_ts.files[at.file].name : std::string();
        sh.line = at.line;
        if (at.is("asm")) {
            next();
            const Token& open = tok();
            expect("{");
            // Counts nested braces and stops with the cursor still on the closing one, so that
            // next() below returns it.
            int depth = 1;
            while (depth > 0) {
                if (peek().kind_is(TokenKind::End))
                    fail(open, "missing '}' after asm block");
                if (tok().is("{"))
                    ++depth;
                if (tok().is("}"))
                    --depth;
                if (depth > 0)
                    next();
            }
            const Token& close = next();
            // The offsets of both braces are used on one file's text, so they must belong to the
            // same file.
            if (close.file != open.file)
                fail(open, "an asm block must end in the file where it starts");
            const std::string& text = m_ts.files[open.file].text;
            sh.kind = ShaderKind::Assembly;
            // Takes the raw text between the braces, since line breaks, which part assembly
            // instructions, are lost in tokens. With braces at 10 and 50 this copies the 39
            // characters from 11 to 49.
            sh.source = text.substr(open.offset + 1, close.offset - open.offset - 1);
            // The copied text begins on the line of the '{', which may lie below the asm keyword.
            sh.line = open.line;
        } else if (at.is("compile")) {
            next();
            sh.kind = ShaderKind::Compiled;
            sh.profile = identifier("a shader profile");
            // The first letter tells the kind: ps_2_0 fits a pixel shader, vs_2_0 a vertex shader.
            // The rest of the profile is not checked here.
            bool pixelProfile = sh.profile.size() > 2 && (sh.profile[0] == 'p' || sh.profile[0] == 'P');
            if (pixelProfile != pixel)
                fail(at, "profile '" + sh.profile + "' does not fit this shader");
            // The source stays empty for now; run() fills it in when all code is known.
            sh.entry = identifier("a function name");
            expect("(");
            if (!tok().is(")"))
                fail(tok(), "arguments to shader functions are not supported");
            expect(")");
        } else {
            fail(at, "expected asm { }, compile or NULL but found " + describe(at));
        }
        // Each asm or compile expression gets an entry of its own, even if the same function was
        // named before.
        m_data.shaders.push_back(std::move(sh));
        return static_cast<int32_t>(m_data.shaders.size() - 1);
    }
};

} // namespace

EffectData parseEffect(const TokenStream& tokens)
{
    // tok() falls back on the last token, so the parser cannot start on an empty list.
    if (tokens.tokens.empty())
        throw EffectError("empty token stream");
    return Parser(tokens).run();
}

} // namespace Tk3D::Fx
