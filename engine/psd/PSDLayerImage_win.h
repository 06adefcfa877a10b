// JPSDLayerImage: the picture of one raster layer of a PSD file. It keeps a window onto the
// layer's channel data in the mapped file and decodes it (LayerChannels.h) only when its textures
// are filled: when the device objects are made, and again after the device is re-created.
//
//   auto image = makeJ<JPSDLayerImage>(layer);   // the reader's description of the layer record
//   image->setChannelData(file->createChild(offset, size));
//   auto sheet = makeJ<JPictureSheet>(image.get());
//
// A channel the data do not hold, or an unknown compression, is a fatal format error of the file
// (psdFatalError): decoding stops there.
#pragma once

#include "engine/psd/LayerChannels.h"
#include "engine/resource/MappedMemory_win.h"
#include "engine/sheets/PictureSheetImage_win.h"

namespace Tk3D {

class JPSDLayerImage : public JPictureSheetImage {
public:
    // The picture of the layer: its rectangle (document pixels), size and format.
    explicit JPSDLayerImage(const CPSDLayerDescription& layer);
    // Clone copy: the description, sharing the channel-data window.
    JPSDLayerImage(const JPSDLayerImage& source, CloneMap* map);
    TK3D_SCENE_CLONE(JPSDLayerImage)

    // Takes the layer's description again (its rectangle, size and format follow).
    void setLayer(const CPSDLayerDescription& layer);
    const CPSDLayerDescription& layer() const { return m_layer; }
    // The window onto the layer's channel data, concatenated in channel-table order.
    void setChannelData(JMappedMemory* data) { m_channelData = data; }
    JMappedMemory* channelData() const { return m_channelData.get(); }

    // Decodes the channels into the surface, then unmaps the channel data. Without channel data
    // the picture is opaque black.
    void fillSurface(IDirect3DSurface9* surface) override;
    bool multipliesBackground() const override { return m_layer.multiply; }

private:
    CPSDLayerDescription m_layer;
    JPtr<JMappedMemory> m_channelData;
};

// What happens to a format error of a PSD file that cannot be handed back to a caller: the message
// box "Fatal application error!" with the message, then the process ends with exit code 3. Tests
// replace the handler; when a replacement returns, the work in progress is abandoned.
using PSDFatalHandler = void (*)(const std::string& message);
PSDFatalHandler setPSDFatalHandler(PSDFatalHandler handler);
void psdFatalError(const std::string& message);
// The handler of tests and tools: throws CPSDFormatError with the message.
void throwPSDFatalError(const std::string& message);

} // namespace Tk3D
