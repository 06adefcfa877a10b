// The loading screen: its description, and drawing it straight to the device's back buffer.
#include "engine/app/Application_win.h"

#include <d3dx9.h>

#include "engine/core/CodePage_win.h"
#include "engine/device/Device_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/texture/ImageHeader.h"
#include "engine/video/VideoTools_win.h"

namespace Tk3D {

// Reads into the current m_splash, so keys absent from the file keep what an earlier description
// set. The callbacks run inside readSplashDescription, which is why they may capture the folder by
// reference, and each image is opened at the point where its name is read.
void CApplication::loadSplash(const char* folder, const char* name)
{
    JPtr<JMappedMemory> file = openResource(name, folder);
    CStructuredDataText reader(file, true);
    SplashFiles files;
    files.backgroundImage = [&](const std::string& n) { setSplashImage(openResource(n, folder).get()); };
    files.progressBarImage = [&](const std::string& n) { setProgressBarImage(openResource(n, folder).get()); };
    readSplashDescription(reader, m_splash, files);
}

void CApplication::setSplashImage(JMappedMemory* image)
{
    // The same image again keeps the decoded surface, which saves decoding and scaling it once
    // more.
    if (image == m_splashImage.get())
        return;
    m_splashImage = image;
    // drawLoadingScreen decodes only when there is no surface, so without this release the old
    // picture would stay on screen.
    releaseSplashSurface();
}

void CApplication::setProgressBarImage(JMappedMemory* image)
{
    if (image == m_progressBarImage.get())
        return;
    m_progressBarImage = image;
    releaseSplashSurface();
}

void CApplication::setLoadingText(const std::string& text)
{
    m_splash.loadingText = text;
}

void CApplication::releaseSplashSurface()
{
    m_splashSurface.reset();
}

void CApplication::resetLoadingScreen()
{
    m_progress = 0;
    if (!m_introVideo.empty() && m_videoTools) {
        // Blocks until the video ends or is skipped; one that cannot start is passed over.
        m_videoTools->playVideo(m_introVideo.c_str());
        // An empty name is what makes the video play once: later calls go straight to the drawing.
        // While m_videoTools is null the name is kept for a later call.
        m_introVideo.clear();
    }
    drawLoadingScreen();
}

void CApplication::drawLoadingScreen()
{
    IDirect3DDevice9* device = m_device.get();
    if (!device || FAILED(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0)))
        return;
    ComPtr<IDirect3DSurface9> back;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.put())) && back) {
        D3DSURFACE_DESC desc{};
        back->GetDesc(&desc);
        // The picture is decoded and scaled once, then reused until releaseSplashSurface(). After
        // a failure the surface stays empty, so the next drawing tries again.
        if (m_splashImage && !m_splashSurface) {
            D3DXIMAGE_INFO info{};
            const JMappedMemory& image = *m_splashImage;
            // The header is checked before the decoder trusts it: a picture that promises more
            // than its file holds is not drawn.
            if (tryImageHeader({image.getData(), image.getSize()}) &&
                SUCCEEDED(D3DXGetImageInfoFromFileInMemory(image.getData(), image.getSize(), &info))) {
                const SplashPicturePlacement p = placeSplashPicture(desc.Width, desc.Height, info.Width, info.Height);
                // UpdateSurface needs a system-memory source in the format of its destination,
                // hence the pool and desc.Format. The zero check matters because a very flat or
                // narrow picture can round to no pixels on one side.
                if (p.width > 0 && p.height > 0 &&
                    SUCCEEDED(device->CreateOffscreenPlainSurface(p.width, p.height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                                  m_splashSurface.put(), nullptr)) &&
                    SUCCEEDED(D3DXLoadSurfaceFromFileInMemory(
                        m_splashSurface.get(), nullptr, nullptr, image.getData(), image.getSize(), nullptr,
                        D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR | D3DX_FILTER_DITHER, 0, nullptr))) {
                    m_splashRect = {p.left, p.top, p.right, p.bottom};
                } else {
                    // If creation succeeded but decoding failed, the surface holds no picture;
                    // dropping it keeps it from being copied below.
                    m_splashSurface.reset();
                }
            }
        }
        if (m_splashSurface) {
            POINT at{m_splashRect.left, m_splashRect.top};
            device->UpdateSurface(m_splashSurface.get(), nullptr, back.get(), &at);
        }
        const int32_t pw = m_splashRect.right - m_splashRect.left;
        const int32_t ph = m_splashRect.bottom - m_splashRect.top;
        if (!m_splash.text.faceName.empty()) {
            const SplashTextPlacement t = placeSplashText(m_splash, m_splashRect.left, m_splashRect.top, pw, ph);
            ComPtr<ID3DXFont> font;
            ComPtr<ID3DXSprite> sprite;
            if (SUCCEEDED(D3DXCreateFontA(device, t.fontHeight, 0, static_cast<UINT>(m_splash.text.weight), 0,
                                          m_splash.text.italic, 0, 0, 4, 0, m_splash.text.faceName.c_str(),
                                          font.put())) &&
                SUCCEEDED(D3DXCreateSprite(device, sprite.put()))) {
                // The rectangle is a mere point. DT_NOCLIP lets the text run beyond it, and
                // alignment 0, 1 or 2 (DT_LEFT, DT_CENTER, DT_RIGHT) puts the text to the right of
                // the point, centred on it or to its left.
                RECT r{t.x, t.y, t.x, t.y};
                device->BeginScene();
                sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE);
                const std::wstring text = toWide(m_splash.loadingText, codePageOfCharset(getEngineCharset()));
                font->DrawTextW(sprite.get(), text.c_str(), static_cast<INT>(text.size()), &r,
                                static_cast<DWORD>(m_splash.text.alignment) | DT_NOCLIP, m_splash.text.color);
                // The sprite batches the glyphs and draws them at End(), so this has to come
                // before EndScene().
                sprite->End();
                device->EndScene();
            }
        }
        back.reset();
    }
    // The hook runs while the finished picture is still in the back buffer; after Present the
    // contents need not survive.
    if (beforePresent)
        beforePresent(device, "loading");
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

} // namespace Tk3D
