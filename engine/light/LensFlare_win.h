// Lens flares: the sprites suns file while a flare collector is current, the collector that a
// viewport owns for one render, and the drawing of the collected sprites as additive quads facing
// the camera.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <deque>

#include "engine/light/Light_win.h"
#include "engine/render/StateSorter.h"

namespace Tk3D {

class JGroup;

// One flare sprite in camera space.
class JLight::CLensFlareBatch : public CStateSorter::IBatch {
public:
    void draw() override;

    CVector3f position;    // centre; z is the flare depth
    float halfSize = 0.0f; // half the side of the quad
    float rotation = 0.0f; // about the view axis, radians
    D3DCOLOR colour = 0;   // vertex colour of the four corners
};

// The sprites of one viewport render and the state sorter that groups them by texture. Sprites
// keep their addresses until the collector is emptied: the sorter holds them by address.
class CLensFlareCollector {
public:
    CLensFlareCollector() = default;
    CLensFlareCollector(const CLensFlareCollector&) = delete;
    CLensFlareCollector& operator=(const CLensFlareCollector&) = delete;

    // A new sprite filed after the entry's texture state.
    JLight::CLensFlareBatch& add(const CFlareEntry& entry);
    std::size_t size() const { return m_sprites.size(); }
    bool empty() const { return m_sprites.empty(); }
    // Applies the texture states and draws the sprites, then empties the collector.
    void flush();
    CStateSorter& sorter() { return m_sorter; }

private:
    std::deque<JLight::CLensFlareBatch> m_sprites;
    CStateSorter m_sorter;
};

// The current flare collector (null: suns file nothing) and the viewport whose subtree occludes
// the suns.
CLensFlareCollector* currentFlareCollector();
JGroup* currentFlareViewport();
void setCurrentFlareCollector(CLensFlareCollector* collector, JGroup* viewport);

// Appends a sprite for `entry` to the current collector; null when none is current.
JLight::CLensFlareBatch* newFlareBatch(const CFlareEntry& entry);

} // namespace Tk3D
