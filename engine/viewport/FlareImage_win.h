// A flare texture loaded from an image file (any format D3DX reads) while a device exists, with
// the stage-0 state that the flare sprites are filed under.
#pragma once

#include <d3d9.h>

#include <string>

#include "engine/core/ComPtr.h"
#include "engine/device/DeviceNotify.h"
#include "engine/light/LensFlareEntry.h"
#include "engine/resource/MappedMemory_win.h"

namespace Tk3D {

class JFlareImage : public JFlareTexture, private ID3DDeviceNotify {
public:
    explicit JFlareImage(JMappedMemory* file);
    JFlareImage(const JFlareImage& source, CloneMap* map);
    ~JFlareImage() override;

    // Validation enters the device events (group 0) and so creates the texture.
    void validate() override;
    void onInvalidate() override;
    TK3D_SCENE_CLONE(JFlareImage)

    CStateSorter::CState& stageZeroState() override { return m_stageZero; }
    // The texture, validating first; null without a device or for an unreadable file.
    IDirect3DTexture9* texture();

private:
    class CStageZero : public CStateSorter::CState {
    public:
        void apply() override;
        JFlareImage* owner = nullptr; // the record lives inside its owner
    };

    void onCreateDevice() override;
    void onDestroyDevice() override;

    JPtr<JMappedMemory> m_file;
    ComPtr<IDirect3DTexture9> m_texture;
    CStageZero m_stageZero;
    bool m_registered = false;
};

// The flare image of a resource file (raises the resource search's error for a missing file).
JPtr<JFlareImage> loadFlareImage(const std::string& name, const char* folder = nullptr);

} // namespace Tk3D
