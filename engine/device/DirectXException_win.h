// The runtime error of a failed DirectX call: its text is the result code's symbolic name.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

namespace Tk3D {

// Symbolic name of a DirectX result code ("D3DERR_INVALIDCALL", "E_OUTOFMEMORY", ...).
std::string directXErrorName(HRESULT hr);

} // namespace Tk3D

class CDirectX_Exception : public std::runtime_error {
public:
    explicit CDirectX_Exception(HRESULT hr) : std::runtime_error(Tk3D::directXErrorName(hr)), m_result(hr) {}
    // The symbolic name, then what is wrong: "D3DXERR_INVALIDDATA: TGA image: ...".
    CDirectX_Exception(HRESULT hr, const std::string& detail)
        : std::runtime_error(Tk3D::directXErrorName(hr) + ": " + detail), m_result(hr)
    {
    }
    HRESULT result() const { return m_result; }

private:
    HRESULT m_result;
};
