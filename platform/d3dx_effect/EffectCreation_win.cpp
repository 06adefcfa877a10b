// Building effect objects: effect text is parsed, its shaders assembled or compiled; the compiled
// form is read as it stands.
#include "platform/d3dx_effect/D3DXEffect_win.h"

#include "platform/d3dx_effect/EffectFormat.h"
#include "platform/d3dx_effect/EffectObject_win.h"

#include <cstring>
#include <string>
#include <vector>

namespace Tk3D::Fx {
namespace {

const char kMainFileName[] = "memory";

// Serves #include through the caller's ID3DXInclude.
class IncludeAdapter : public IncludeHandler {
public:
    // Both pointers are borrowed and must outlive the adapter. mainData serves as the parent
    // pointer for includes made by the main text itself.
    IncludeAdapter(ID3DXInclude* include, const void* mainData) : m_include(include), m_main(mainData) {}
    ~IncludeAdapter() override
    {
        // Parsing can end in an exception with includes still open; closing them here gives each
        // buffer back to the caller's handler.
        while (!m_open.empty())
            close();
    }

    bool open(bool system, const std::string& name, std::string& text, std::string& error) override
    {
        if (!m_include) {
            error = "no include handler";
            return false;
        }
        // The handler gets the data of the file that contains the #include, which is the innermost
        // open one, so it can resolve names relative to that file.
        const void* parent = m_open.empty() ? m_main : m_open.back();
        const void* data = nullptr;
        UINT bytes = 0;
        HRESULT hr = m_include->Open(system ? D3DXINC_SYSTEM : D3DXINC_LOCAL, name.c_str(), parent, &data, &bytes);
        if (FAILED(hr) || (!data && bytes)) {
            error = "the include handler failed";
            return false;
        }
        text.assign(static_cast<const char*>(data), bytes);
        // The handler's own pointer is kept although the text was copied, because Close must be
        // given the pointer that Open returned. Includes nest, so the last opened is the first
        // closed.
        m_open.push_back(data);
        return true;
    }

    void close() override
    {
        if (m_open.empty())
            return;
        m_include->Close(m_open.back());
        m_open.pop_back();
    }

private:
    ID3DXInclude* m_include;
    const void* m_main;
    std::vector<const void*> m_open;
};

// The array ends at the first entry with a null Name. A null array gives no definitions, and a
// null Definition becomes an empty one.
Definitions definitionsOf(const D3DXMACRO* defines)
{
    Definitions out;
    for (const D3DXMACRO* d = defines; d && d->Name; ++d)
        out.emplace_back(d->Name, d->Definition ? d->Definition : "");
    return out;
}

std::string bufferText(ID3DXBuffer* buffer)
{
    if (!buffer)
        return {};
    std::string s(static_cast<const char*>(buffer->GetBufferPointer()), buffer->GetBufferSize());
    // Message buffers usually end in a line break and a terminator; trimming both lets the text be
    // embedded in a larger message.
    while (!s.empty() && (s.back() == '\0' || s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

void reportErrors(const std::string& text, ID3DXBuffer** errors)
{
    if (!errors)
        return;
    *errors = nullptr;
    if (text.empty())
        return;
    // The extra byte holds the terminator, so the caller can read the buffer as a C string.
    if (SUCCEEDED(D3DXCreateBuffer(DWORD(text.size() + 1), errors)))
        std::memcpy((*errors)->GetBufferPointer(), text.c_str(), text.size() + 1);
}

// Assembles or compiles every shader that has no code yet.
bool buildShaders(EffectData& effect, DWORD flags, std::string& error)
{
    for (Shader& sh : effect.shaders) {
        // Code read from the compiled form is kept; only shaders that were stored as source, or
        // have just been parsed, go on.
        if (!sh.code.empty())
            continue;
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* messages = nullptr;
        HRESULT hr;
        if (sh.kind == ShaderKind::Assembly) {
            // No macros or include handler are passed to either call; those were given to the
            // effect parser. The caller's flags reach only the compiler.
            hr = D3DXAssembleShader(sh.source.c_str(), UINT(sh.source.size()), nullptr, nullptr, 0, &code, &messages);
        } else {
            hr = D3DXCompileShader(sh.source.c_str(), UINT(sh.source.size()), nullptr, nullptr, sh.entry.c_str(),
                                   sh.profile.c_str(), flags, &code, &messages, nullptr);
        }
        std::string text = bufferText(messages);
        // Released before the result is tested, so success and failure share it. Messages of a
        // successful build, such as warnings, are dropped.
        if (messages)
            messages->Release();
        if (FAILED(hr) || !code) {
            std::string what = sh.kind == ShaderKind::Assembly
                                   ? std::string("cannot assemble the ") + (sh.pixel ? "pixel" : "vertex") + " shader"
                                   : "cannot compile '" + sh.entry + "' for " + sh.profile;
            error = formatError(sh.file, sh.line, what + (text.empty() ? std::string() : ": " + text));
            if (code)
                code->Release();
            return false;
        }
        const auto* words = static_cast<const uint32_t*>(code->GetBufferPointer());
        // The buffer size is in bytes and the code in 32-bit words, hence the division: 20 bytes
        // give 5 words. The copy lets the buffer go right after.
        sh.code.assign(words, words + code->GetBufferSize() / 4);
        code->Release();
    }
    return true;
}

// Effect text or the compiled form into EffectData with shader code.
bool loadEffect(const void* data, UINT size, const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                EffectData& effect, std::string& error)
{
    // Turns exceptions into an error text, so none thrown while reading or parsing crosses the
    // HRESULT interface. The defines and the include handler matter only for text.
    try {
        if (isCompiledEffect(data, size)) {
            effect = readCompiledEffect(data, size); // its assembly shaders are built below
        } else {
            std::string text(static_cast<const char*>(data), size);
            // Callers may count the string's terminator in size; the parser should not see it.
            while (!text.empty() && text.back() == '\0')
                text.pop_back();
            IncludeAdapter includes(include, data);
            effect = parseEffectText(text, kMainFileName, definitionsOf(defines), &includes);
        }
    } catch (const EffectError& e) {
        error = e.what();
        return false;
    } catch (const std::exception& e) {
        error = std::string(kMainFileName) + "(0): error: " + e.what();
        return false;
    }
    // The effect-only flags share bits with the compiler's; they are not passed on.
    return buildShaders(effect, flags & ~DWORD(D3DXFX_NOT_CLONEABLE | D3DXFX_LARGEADDRESSAWARE), error);
}

} // namespace

HRESULT createEffect(IDirect3DDevice9* device, const void* data, UINT size, const D3DXMACRO* defines,
                     ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                     ID3DXBuffer** errors)
{
    // Cleared before any argument is checked, so even an early return leaves no stale pointer for
    // the caller to release. Invalid arguments are reported by the result alone, without a
    // message.
    if (errors)
        *errors = nullptr;
    if (!effect)
        return D3DERR_INVALIDCALL;
    *effect = nullptr;
    if (!device || !data || size == 0 || pool)
        return D3DERR_INVALIDCALL;
    EffectData parsed;
    std::string error;
    if (!loadEffect(data, size, defines, include, flags, parsed, error)) {
        reportErrors(error, errors);
        return D3DXERR_INVALIDDATA;
    }
    CEffect* made = nullptr;
    // parsed is moved into the effect object and must not be used afterwards. *effect stays null
    // unless creation succeeds.
    HRESULT hr = CEffect::create(device, std::move(parsed), &made, error);
    if (FAILED(hr)) {
        reportErrors(error, errors);
        return hr;
    }
    *effect = made;
    return D3D_OK;
}

HRESULT compileEffect(const void* data, UINT size, const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                      ID3DXBuffer** compiled, ID3DXBuffer** errors)
{
    if (errors)
        *errors = nullptr;
    if (!compiled)
        return D3DERR_INVALIDCALL;
    *compiled = nullptr;
    if (!data || size == 0)
        return D3DERR_INVALIDCALL;
    EffectData parsed;
    std::string error;
    if (!loadEffect(data, size, defines, include, flags, parsed, error)) {
        reportErrors(error, errors);
        return D3DXERR_INVALIDDATA;
    }
    // loadEffect has by now built every shader, including those whose code writeCompiledEffect
    // leaves out, so a faulty assembly shader is reported here and not first at load time.
    std::vector<uint8_t> bytes = writeCompiledEffect(parsed);
    HRESULT hr = D3DXCreateBuffer(DWORD(bytes.size()), compiled);
    if (FAILED(hr))
        return hr;
    std::memcpy((*compiled)->GetBufferPointer(), bytes.data(), bytes.size());
    return D3D_OK;
}

} // namespace Tk3D::Fx
