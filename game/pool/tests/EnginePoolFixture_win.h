// The common fixture on Windows with the engine's own data path: the test scenes, the shipped
// scripts and ball effect written into a Media folder of the test's own, mounted in the resource
// search, read through the scene cache with the real model groups and effect materials, and the
// game's resources installed as the game installs them.
#pragma once

#include "game/pool/tests/PoolFixture.h"

namespace Tk3D::Testing {

class CEnginePoolFixture : public CPoolFixture {
protected:
    void installData() override;
    void removeData() override;

    // Writes a file of the test's Media folder ("folder/name").
    void writeMediaFile(const std::string& path, const std::vector<uint8_t>& bytes);

    std::string mediaRoot;
};

} // namespace Tk3D::Testing
