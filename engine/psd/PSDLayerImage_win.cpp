/*
 * Decodes a layer's channel data straight into a locked Direct3D surface each time fillSurface()
 * is called, and routes format errors to one replaceable process-wide handler, which by default
 * shows a message and ends the process.
 */
#include "engine/psd/PSDLayerImage_win.h"

#include <windows.h>

#include <cstdlib>

namespace Tk3D {

namespace {

void showAndExit(const std::string& message)
{
    MessageBoxA(nullptr, message.c_str(), "Fatal application error!", MB_OK | MB_ICONERROR);
    std::exit(3);
}

PSDFatalHandler g_fatal = &showAndExit;

} // namespace

PSDFatalHandler setPSDFatalHandler(PSDFatalHandler handler)
{
    const PSDFatalHandler former = g_fatal;
    // Null brings back the message box, so g_fatal can be called without a test.
    g_fatal = handler ? handler : &showAndExit;
    return former;
}

void psdFatalError(const std::string& message)
{
    g_fatal(message);
}

void throwPSDFatalError(const std::string& message)
{
    throw CPSDFormatError(message);
}

JPSDLayerImage::JPSDLayerImage(const CPSDLayerDescription& layer)
{
    setLayer(layer);
}

JPSDLayerImage::JPSDLayerImage(const JPSDLayerImage& source, CloneMap* map)
    : JPictureSheetImage(source, map), m_layer(source.m_layer), m_channelData(source.m_channelData)
{
}

void JPSDLayerImage::setLayer(const CPSDLayerDescription& layer)
{
    m_layer = layer;
    // The reader refuses a layer whose sides do not fit 32 bits.
    setPicture(int32_t(layer.width()), int32_t(layer.height()), float(layer.left), float(layer.top), float(layer.right),
               float(layer.bottom), static_cast<D3DFORMAT>(layer.format));
}

void JPSDLayerImage::fillSurface(IDirect3DSurface9* surface)
{
    const CLockedSurface locked(surface, width(), height());
    if (!locked.isLocked())
        return;
    if (!m_channelData) {
        // With no channels listed, decoding does only its first step, the fill with opaque black.
        CPSDLayerDescription bare = m_layer;
        bare.channelCount = 0;
        decodeLayerChannels({}, bare, locked.target(), {});
        return;
    }
    const uint8_t* data = static_cast<const JMappedMemory&>(*m_channelData).getData();
    try {
        decodeLayerChannels({data, data ? m_channelData->getSize() : 0}, m_layer, locked.target(),
                            m_channelData->getName());
    } catch (const CPSDFormatError& e) {
        // If the handler returns, the pixels decoded so far stay in the surface and the data are
        // still unmapped below.
        psdFatalError(e.what());
    }
    m_channelData->unmap();
}

} // namespace Tk3D
