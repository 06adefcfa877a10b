// The world on the game's own data and texts (CTextedWorldTest) with this layer's DirectPlay
// classes, so that its pages host and join over real sockets, and frames drawn until the game
// has made some progress.
#pragma once

#include <functional>

#include "game/menus/tests/TextedWorldFixture_win.h"
#include "platform/dplay8/DirectPlay8_win.h"
#include "tests/support/Eventually.h"

namespace Tk3D::Testing {

class CNetworkWorldTest : public CTextedWorldTest {
protected:
    explicit CNetworkWorldTest(UINT width = 640, UINT height = 480) : CTextedWorldTest(width, height) {}

    void prepareWindow() override
    {
        CTextedWorldTest::prepareWindow();
        CoInitialize(nullptr);
        ASSERT_EQ(Net::registerDirectPlay8Classes(), S_OK);
    }
    void TearDown() override
    {
        CTextedWorldTest::TearDown();
        Net::revokeDirectPlay8Classes();
        CoUninitialize();
    }

    // Frames until `done` holds.
    bool drawUntil(const std::function<bool()>& done)
    {
        return eventually([&] {
            drawFrame();
            return done();
        });
    }
};

} // namespace Tk3D::Testing
