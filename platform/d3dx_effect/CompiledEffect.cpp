/*
 * Converts an EffectData to and from a flat byte form and checks the result. Writing walks
 * parameters, techniques and shaders in that order through Writer; reading takes the same fields
 * back through Reader, which bounds each count by the bytes left. The layout has no field tags, so
 * both sides must name the fields in the same order. Indices are checked after everything is read,
 * since parameters and states refer to shaders that come last. Each problem found ends in a thrown
 * EffectError, so a caller gets a whole effect or none.
 */
#include "platform/d3dx_effect/CompiledEffect.h"

#include "platform/d3dx_effect/Token.h"

#include <cstring>
#include <string>

#include "engine/bytes/ByteReader.h"
#include "engine/bytes/ByteWriter.h"

namespace Tk3D::Fx {
namespace {

// Four separate characters without a terminator, which is why writing and comparing both pass the
// length 4 explicitly.
const char kMagic[4] = {'T', 'K', 'F', 'X'};
constexpr uint32_t kMaxDimension = 4;
// With rows and columns capped at 4, this keeps a parameter at or below 4 * 4 * 65536 = 1,048,576
// components, far from overflowing 32 bits.
constexpr uint32_t kMaxElements = 65536;

// Appends fields to one growing byte buffer. A field added to a method here needs its twin at the
// same place in Reader, and a new kCompiledEffectVersion, because a reader that is one word out
// misreads all that follows.
class Writer {
public:
    CByteWriter out;

    void u32(uint32_t v) { out.u32(v); }
    void str(const std::string& s)
    {
        u32(static_cast<uint32_t>(s.size()));
        out.append(s.data(), s.size());
    }
    void words(const std::vector<uint32_t>& v)
    {
        u32(static_cast<uint32_t>(v.size()));
        for (uint32_t w : v)
            u32(w);
    }
    // Eight words plus the literal's. An index of -1, meaning no parameter or no shader, goes out
    // as 0xFFFFFFFF and turns back into -1 when Reader casts it.
    void state(const StateAssignment& s)
    {
        u32(uint32_t(s.kind));
        u32(uint32_t(s.valueKind));
        u32(s.code);
        u32(s.index);
        words(s.literal);
        u32(static_cast<uint32_t>(s.parameter));
        u32(static_cast<uint32_t>(s.shader));
        u32(s.line);
    }
    void parameter(const Parameter& p)
    {
        str(p.name);
        str(p.semantic);
        u32(uint32_t(p.cls));
        u32(uint32_t(p.type));
        u32(p.rows);
        u32(p.columns);
        u32(p.elements);
        u32(p.flags);
        // The cast through uint8_t keeps a char from being sign-extended; 'c' is written as the
        // word 99, and 0 stands for no register binding.
        u32(static_cast<uint8_t>(p.registerSet));
        u32(p.registerIndex);
        words(p.value);
        str(p.text);
        u32(static_cast<uint32_t>(p.annotations.size()));
        // Annotations use the same layout as parameters, so the method calls itself. Reader
        // refuses annotations inside annotations, which limits the depth to two.
        for (const Parameter& a : p.annotations)
            parameter(a);
        u32(static_cast<uint32_t>(p.samplerStates.size()));
        for (const StateAssignment& s : p.samplerStates)
            state(s);
    }
};

// The compiled form's wording of what the byte reader finds wrong.
[[noreturn]] void throwReadError(void*, const CByteFailure& failure)
{
    if (failure.fault == ByteFault::CountTooLarge)
        throw EffectError("compiled effect: count " + std::to_string(failure.count) + " exceeds the data");
    throw EffectError("compiled effect: truncated");
}

// Takes fields back in the order Writer put them. It checks only what can be judged locally, such
// as enumeration ranges and counts; whether an index refers to something suitable is left to
// checkEffect.
class Reader {
public:
    // The handler throws, so a short read leaves the Reader at once and no method has to test for
    // failure after each field.
    Reader(const uint8_t* data, size_t size) : m_in(data, size) { m_in.onFail(&throwReadError); }

    size_t left() const { return m_in.remaining(); }
    [[noreturn]] static void fail(const std::string& what) { throw EffectError("compiled effect: " + what); }

    uint32_t u32() { return m_in.u32(); }
    // A count of items each taking at least minBytes.
    uint32_t count(size_t minBytes)
    {
        const uint32_t n = u32();
        // Checked before the caller allocates or loops. With 40 bytes left and minBytes 4, a count
        // of 11 is refused, since it would need 44 bytes.
        if (minBytes)
            m_in.checkCount(n, minBytes);
        return n;
    }
    std::string str()
    {
        const uint32_t n = count(1);
        const auto bytes = m_in.bytes(n);
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::vector<uint32_t> words()
    {
        const uint32_t n = count(4);
        // The vector is sized only after count has matched n against the remaining bytes, so a
        // forged count cannot ask for a huge allocation.
        std::vector<uint32_t> v(n);
        for (uint32_t& w : v)
            w = u32();
        return v;
    }
    StateAssignment state()
    {
        StateAssignment s;
        uint32_t kind = u32();
        uint32_t valueKind = u32();
        // Compared as plain integers before the cast to the enumeration, so later switches and
        // comparisons meet only known values.
        if (kind >= uint32_t(StateKind::Count))
            fail("bad state kind");
        if (valueKind > uint32_t(ValueKind::Shader))
            fail("bad value kind");
        s.kind = StateKind(kind);
        s.valueKind = ValueKind(valueKind);
        s.code = u32();
        s.index = u32();
        s.literal = words();
        s.parameter = static_cast<int32_t>(u32());
        s.shader = static_cast<int32_t>(u32());
        s.line = u32();
        return s;
    }
    // The annotation flag is true for items read from an annotation list; such an item may not
    // carry annotations of its own, and the refusal comes before the recursion.
    Parameter parameter(bool annotation)
    {
        Parameter p;
        p.name = str();
        p.semantic = str();
        uint32_t cls = u32(), type = u32();
        if (cls > uint32_t(ParamClass::Object))
            fail("bad parameter class");
        if (type > uint32_t(ParamType::VertexShader))
            fail("bad parameter type");
        p.cls = ParamClass(cls);
        p.type = ParamType(type);
        p.rows = u32();
        p.columns = u32();
        p.elements = u32();
        p.flags = u32();
        uint32_t set = u32();
        if (set != 0 && set != 'c' && set != 'i' && set != 'b' && set != 's')
            fail("bad register set");
        p.registerSet = static_cast<char>(set);
        p.registerIndex = u32();
        p.value = words();
        p.text = str();
        // 44 is a lower bound for the size of a parameter: its fourteen fixed words alone take 56
        // bytes. The 32 used for states below is exact, eight words with an empty literal.
        uint32_t annotations = count(44);
        if (annotation && annotations)
            fail("annotation with annotations");
        for (uint32_t k = 0; k < annotations; ++k)
            p.annotations.push_back(parameter(true));
        uint32_t states = count(32);
        for (uint32_t k = 0; k < states; ++k)
            p.samplerStates.push_back(state());
        return p;
    }
    std::vector<Parameter> annotationList()
    {
        uint32_t n = count(44);
        std::vector<Parameter> list;
        for (uint32_t k = 0; k < n; ++k)
            list.push_back(parameter(true));
        return list;
    }

private:
    CByteReader m_in;
};

[[noreturn]] void bad(const std::string& what)
{
    throw EffectError("compiled effect: " + what);
}

// Checks one parameter against the whole effect, because shader parameters hold indices into
// e.shaders. Sampler states are not followed here; checkEffect passes them to checkState.
void checkParameter(const EffectData& e, const Parameter& p, bool annotation)
{
    if (p.elements > kMaxElements)
        bad("array too large in '" + p.name + "'");
    if (isNumeric(p.type)) {
        if (p.rows == 0 || p.columns == 0 || p.rows > kMaxDimension || p.columns > kMaxDimension)
            bad("bad dimensions of '" + p.name + "'");
        if (p.cls == ParamClass::Object)
            bad("numeric object '" + p.name + "'");
        // A value may be absent, but a present one must cover all components. The bounds on
        // elements, rows and columns come first so that this count stays small.
        if (!p.value.empty() && p.value.size() != p.componentCount())
            bad("value size of '" + p.name + "'");
    } else {
        if (p.cls != ParamClass::Object)
            bad("object class of '" + p.name + "'");
        if (p.type == ParamType::VertexShader || p.type == ParamType::PixelShader) {
            if (!p.value.empty() && p.value.size() != p.elementCount())
                bad("value size of '" + p.name + "'");
            // Each word is a shader index read as signed: 0xFFFFFFFF is -1, no shader. Others must
            // lie inside e.shaders and point at a shader of the parameter's own kind, pixel or
            // vertex.
            for (uint32_t v : p.value) {
                auto index = static_cast<int32_t>(v);
                if (index < -1 || index >= static_cast<int32_t>(e.shaders.size()))
                    bad("shader index of '" + p.name + "'");
                if (index >= 0 && e.shaders[size_t(index)].pixel != (p.type == ParamType::PixelShader))
                    bad("shader kind of '" + p.name + "'");
            }
        } else if (!p.value.empty()) {
            bad("value of object '" + p.name + "'");
        }
    }
    if (p.registerSet && registerCount(p) > 65536)
        bad("register range of '" + p.name + "'");
    if (annotation && (!p.annotations.empty() || !p.samplerStates.empty()))
        bad("annotation '" + p.name + "' has contents");
    if (!p.samplerStates.empty() && !isSampler(p.type))
        bad("states on '" + p.name + "'");
    for (const Parameter& a : p.annotations)
        checkParameter(e, a, true);
}

// Rules for one assignment, in a pass or in a sampler. The index ranges are tested before anything
// uses them to look into e.parameters or e.shaders.
void checkState(const EffectData& e, const StateAssignment& s, bool inSampler)
{
    if (inSampler && s.kind != StateKind::SamplerState && s.kind != StateKind::Texture)
        bad("state kind in sampler");
    if (s.index > 255)
        bad("state index");
    if (s.parameter < -1 || s.parameter >= static_cast<int32_t>(e.parameters.size()))
        bad("state parameter index");
    if (s.shader < -1 || s.shader >= static_cast<int32_t>(e.shaders.size()))
        bad("state shader index");
    const bool shaderState = s.kind == StateKind::VertexShader || s.kind == StateKind::PixelShader;
    // This and the next two tests work in both directions: a shader, texture or sampler state must
    // have the matching value kind, and no other state may have it.
    if (shaderState != (s.valueKind == ValueKind::Shader))
        bad("shader state value");
    if ((s.kind == StateKind::Texture) != (s.valueKind == ValueKind::TextureRef))
        bad("texture state value");
    if ((s.kind == StateKind::Sampler) != (s.valueKind == ValueKind::SamplerRef))
        bad("sampler state value");
    if (s.shader >= 0 && (!shaderState || e.shaders[size_t(s.shader)].pixel != (s.kind == StateKind::PixelShader)))
        bad("shader of the wrong kind");
    // A bound parameter supplies the value, so its type must suit the value kind and the literal
    // must be empty. The size rules below concern only states without a parameter.
    if (s.parameter >= 0) {
        const Parameter& p = e.parameters[size_t(s.parameter)];
        bool fits = s.valueKind == ValueKind::TextureRef   ? isTexture(p.type)
                    : s.valueKind == ValueKind::SamplerRef ? isSampler(p.type)
                    : s.valueKind == ValueKind::Shader
                        ? p.type ==
                              (s.kind == StateKind::PixelShader ? ParamType::PixelShader : ParamType::VertexShader)
                        : isNumeric(p.type);
        if (!fits)
            bad("state parameter type");
        if (!s.literal.empty())
            bad("state with both a parameter and a literal");
        return;
    }
    // The literal's exact word count: one for a scalar or colour, sixteen for a matrix, none for
    // references. Vectors (1 to 4) and constant runs (1 to 1024) have a range and return early.
    size_t need = 0;
    switch (s.valueKind) {
    case ValueKind::Dword:
    case ValueKind::Float:
    case ValueKind::Color:
        need = 1;
        break;
    case ValueKind::Matrix:
        need = 16;
        break;
    case ValueKind::Vector:
        if (s.literal.empty() || s.literal.size() > 4)
            bad("vector state size");
        return;
    case ValueKind::Floats:
        if (s.literal.empty() || s.literal.size() > 1024)
            bad("constant state size");
        return;
    default:
        need = 0;
        break;
    }
    if (s.literal.size() != need)
        bad("state value size");
}

// Shader model 2 and later give every instruction its length, so the walk from the version token
// must land exactly on the end token; a device never sees a stream that runs past its buffer.
void checkShaderCode(const Shader& sh)
{
    if (sh.code.empty())
        return; // built from its source when loaded
    if (sh.code.size() < 2)
        bad("shader code too short");
    const uint32_t version = sh.code.front();
    // The upper half of the version token tells pixel from vertex code, and bits 8 to 15 hold the
    // major version: 0xFFFE0300 is vertex shader 3.0.
    const uint32_t expected = sh.pixel ? 0xFFFF0000u : 0xFFFE0000u;
    if ((version & 0xFFFF0000u) != expected)
        bad("shader version token");
    if (((version >> 8) & 0xFF) < 2)
        bad("stored shader code below shader model 2");
    size_t i = 1;
    const size_t last = sh.code.size() - 1;
    while (i < last) {
        const uint32_t token = sh.code[i];
        const uint32_t opcode = token & 0xFFFF;
        if (opcode == 0xFFFF)
            bad("shader end token before the end");
        // A comment token (0xFFFE) keeps its length in bits 16 to 30, an instruction in bits 24 to
        // 27. Both count the words after the token itself.
        const size_t length = opcode == 0xFFFE ? (token >> 16) & 0x7FFF : (token >> 24) & 0xF;
        // Inside the loop i is below last, so the subtraction cannot wrap. For five words last is
        // 4; at i = 1 a length of 2 is allowed and lands i on 4, while 3 would swallow the end
        // token.
        if (length > last - i - 1)
            bad("shader instruction runs past the end");
        i += 1 + length;
    }
    if (i != last || sh.code[last] != 0x0000FFFFu)
        bad("shader end token");
}

// The code of a shader that the compiled form stores; every other shader keeps its source and is
// assembled or compiled again when the effect is loaded.
bool storesCode(const Shader& sh)
{
    // The first word carries the version, so 0xFFFF0200 is stored and 0xFFFE0101 is not. The
    // emptiness test must precede front().
    return sh.kind == ShaderKind::Compiled && !sh.code.empty() && ((sh.code.front() >> 8) & 0xFF) >= 2;
}

} // namespace

// Eight bytes cover the magic and the version word. The version is not compared here, so data of
// another version is still taken as compiled and then refused by readCompiledEffect instead of
// being parsed as text.
bool isCompiledEffect(const void* data, size_t size)
{
    return data && size >= 8 && std::memcmp(data, kMagic, 4) == 0;
}

std::vector<uint8_t> writeCompiledEffect(const EffectData& e)
{
    Writer w;
    w.out.append(kMagic, 4);
    w.u32(kCompiledEffectVersion);
    w.u32(static_cast<uint32_t>(e.parameters.size()));
    for (const Parameter& p : e.parameters)
        w.parameter(p);
    w.u32(static_cast<uint32_t>(e.techniques.size()));
    for (const Technique& t : e.techniques) {
        w.str(t.name);
        w.u32(static_cast<uint32_t>(t.annotations.size()));
        for (const Parameter& a : t.annotations)
            w.parameter(a);
        w.u32(static_cast<uint32_t>(t.passes.size()));
        for (const Pass& p : t.passes) {
            w.str(p.name);
            w.u32(static_cast<uint32_t>(p.annotations.size()));
            for (const Parameter& a : p.annotations)
                w.parameter(a);
            w.u32(static_cast<uint32_t>(p.states.size()));
            for (const StateAssignment& s : p.states)
                w.state(s);
        }
    }
    w.u32(static_cast<uint32_t>(e.shaders.size()));
    for (const Shader& s : e.shaders) {
        w.u32(uint32_t(s.kind));
        w.u32(s.pixel ? 1 : 0);
        w.str(s.profile);
        w.str(s.entry);
        const bool code = storesCode(s);
        // Either source or code is written, with the other left empty; the reader demands at least
        // one, and buildShaders later fills in the code of shaders that came with source only.
        w.str(code ? std::string() : s.source);
        w.str(s.file);
        w.u32(s.line);
        w.words(code ? s.code : std::vector<uint32_t>());
    }
    return w.out.take();
}

EffectData readCompiledEffect(const void* data, size_t size)
{
    if (!isCompiledEffect(data, size))
        bad("not a compiled effect");
    // isCompiledEffect has ensured size is at least 8, so size - 4 cannot wrap and the version
    // word is present.
    Reader r(static_cast<const uint8_t*>(data) + 4, size - 4);
    if (r.u32() != kCompiledEffectVersion)
        bad("unknown version");
    EffectData e;
    uint32_t parameters = r.count(44);
    for (uint32_t k = 0; k < parameters; ++k)
        e.parameters.push_back(r.parameter(false));
    uint32_t techniques = r.count(12);
    for (uint32_t k = 0; k < techniques; ++k) {
        Technique t;
        t.name = r.str();
        t.annotations = r.annotationList();
        uint32_t passes = r.count(12);
        for (uint32_t j = 0; j < passes; ++j) {
            Pass p;
            p.name = r.str();
            p.annotations = r.annotationList();
            uint32_t states = r.count(32);
            for (uint32_t s = 0; s < states; ++s)
                p.states.push_back(r.state());
            t.passes.push_back(std::move(p));
        }
        e.techniques.push_back(std::move(t));
    }
    uint32_t shaders = r.count(32);
    for (uint32_t k = 0; k < shaders; ++k) {
        Shader s;
        uint32_t kind = r.u32();
        if (kind > uint32_t(ShaderKind::Compiled))
            bad("bad shader kind");
        s.kind = ShaderKind(kind);
        uint32_t pixel = r.u32();
        if (pixel > 1)
            bad("bad shader flag");
        s.pixel = pixel == 1;
        s.profile = r.str();
        s.entry = r.str();
        s.source = r.str();
        s.file = r.str();
        s.line = r.u32();
        s.code = r.words();
        // A shader without code must be buildable: it needs its source and, if it is a compiled
        // one, a profile and entry function as well.
        if (s.code.empty() && s.source.empty())
            bad("shader without code or source");
        if (s.kind == ShaderKind::Compiled && s.code.empty() && (s.profile.empty() || s.entry.empty()))
            bad("compiled shader without profile or function");
        if (s.kind == ShaderKind::Assembly && !s.code.empty())
            bad("assembly shader with stored code");
        e.shaders.push_back(std::move(s));
    }
    // Leftover bytes mean that the layout and the reader disagree, so they are an error and not
    // ignored.
    if (r.left() != 0)
        bad("trailing bytes");
    checkEffect(e);
    return e;
}

void checkEffect(const EffectData& e)
{
    for (const Parameter& p : e.parameters) {
        checkParameter(e, p, false);
        for (const StateAssignment& s : p.samplerStates) {
            checkState(e, s, true);
            // Relies on checkState having run first, which confines s.parameter to the parameter
            // list before it is used as an index.
            if (s.parameter >= 0 && s.valueKind != ValueKind::TextureRef &&
                !isNumeric(e.parameters[size_t(s.parameter)].type))
                bad("sampler state parameter");
        }
    }
    for (const Technique& t : e.techniques) {
        for (const Parameter& a : t.annotations)
            checkParameter(e, a, true);
        for (const Pass& p : t.passes) {
            for (const Parameter& a : p.annotations)
                checkParameter(e, a, true);
            for (const StateAssignment& s : p.states)
                checkState(e, s, false);
        }
    }
    for (const Shader& s : e.shaders)
        checkShaderCode(s);
}

} // namespace Tk3D::Fx
