// The common fixture on Windows with the engine's own data path: the test scenes, the shipped
// scripts and ball effect written into a Media folder of the test's own, mounted in the resource
// search, read through the scene cache with the real model groups and effect materials, and the
// game's resources installed as the game installs them. The balls 1 and 2 have images of one colour
// each in "pool_tex".
#pragma once

#include <cstdint>

#include "game/pool/tests/PoolFixture.h"

namespace Tk3D::Testing {

inline constexpr uint32_t kBallOneColour = 0xFFFF0000, kBallTwoColour = 0xFF0000FF;

class CEnginePoolFixture : public CPoolFixture {
protected:
    void installData() override;
    void removeData() override;

    // Writes a file of the test's Media folder ("folder/name").
    void writeMediaFile(const std::string& path, const std::vector<uint8_t>& bytes);
    // Called after the test's Media folder is written, before it is mounted: a derived fixture
    // adds or replaces files there.
    virtual void addMediaFiles() {}
    // Copies the game's own generated models and images (the build's Media folder) into the
    // test's Media folder, over the test scenes of the same names.
    void addGeneratedGameData();

    std::string mediaRoot;
};

} // namespace Tk3D::Testing
