// A real device with the test effects mounted as resources, technique records read from the
// techniques' "_pipe_maps" annotations, and small stand-ins for texture maps and batches.
#pragma once

#include <gtest/gtest.h>

#include <d3d9.h>

#include <string>
#include <vector>

#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/effectmaterial/RenderPhase.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ViewState.h"
#include "engine/texture/tests/TechniqueRecords_win.h"

namespace Tk3D::Testing {

// A texture map that writes down what the material asks of it.
class JRecordingMap : public JTextureMapInput {
public:
    JRecordingMap() = default;
    // A clone copies the base part alone: its call list starts empty and its state has no log, so
    // records made by the source do not appear in the clone.
    JRecordingMap(const JRecordingMap& source, CloneMap* map) : JTextureMapInput(source, map) {}
    TK3D_SCENE_CLONE(JRecordingMap)

    void applyStage(uint32_t stage, bool withTexture) override
    {
        calls.push_back("apply " + std::to_string(stage) + (withTexture ? " texture" : ""));
    }
    void restoreStage(uint32_t stage) override { calls.push_back("restore " + std::to_string(stage)); }
    void applyObjectTransform(uint32_t stage, JNode*) override
    {
        calls.push_back("transform " + std::to_string(stage));
    }
    bool hasTexture() override { return true; }
    // The same state object serves every stage. It is a member, so the pointer holds for as long
    // as the map lives.
    CStateSorter::CState* stageState(uint32_t) override { return &state; }
    void updateTransform() override { calls.push_back("update"); }

    // Writes to an outside log and not to the map's own calls, so that a test can see its order
    // among other states and batches. With no log set, applying it leaves no trace.
    struct State : CStateSorter::CState {
        std::vector<std::string>* log = nullptr;
        void apply() override
        {
            if (log)
                log->push_back("map state");
        }
    } state;
    std::vector<std::string> calls;
};

// A batch that draws by writing its name into a shared log, walking the material's passes when
// told to.
class CLogBatch : public CStateSorter::IBatch {
public:
    // The log is held by reference and the material by plain pointer; both must outlive the batch.
    CLogBatch(std::vector<std::string>& log, std::string name, JMaterial2* walk = nullptr)
        : m_log(log), m_name(std::move(name)), m_walk(walk)
    {
    }
    // Without a material to walk, one draw adds one line. With one, it adds a line for each
    // nextPass that returns true, and none if the first call returns false.
    void draw() override
    {
        if (!m_walk) {
            m_log.push_back(m_name);
            return;
        }
        while (m_walk->nextPass())
            m_log.push_back(m_name + " pass " + std::to_string(m_walk->passIndex()));
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    JMaterial2* m_walk;
};

// Logs its name when applied. Sharing one log with CLogBatch shows the order of state changes and
// draws. The log must outlive the state.
class CLogState : public CStateSorter::CState {
public:
    CLogState(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void apply() override { m_log.push_back(m_name); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// Each test starts from known global state: technique hook, mounted resources, view and render
// phase. TearDown checks the phase and undoes the hook, the mounts and the effect cache, which
// would otherwise carry over into the next test.
class MaterialDeviceTest : public DeviceTest {
protected:
    MaterialDeviceTest() : DeviceTest(64, 48, DeviceUse::TestOnly) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        // Set before any effect is loaded, so that the techniques of effects loaded by the test
        // get their records.
        setEffectEvaluateHook(&recordTechniques);
        // Earlier mounts are dropped first, so the test data is the one source for resource names.
        resetResourceSearch();
        ASSERT_EQ(mountResources(hostPathForWine(TK_TEST_DATA_DIR).c_str()), 1) << TK_TEST_DATA_DIR;
        // The view state is written after this call, so the tests begin with these matrices and
        // determinant whatever the call leaves there.
        JCamera::applyViewProjection(nullptr);
        viewState().view = CMatrix();
        viewState().cameraToWorld = CMatrix();
        viewState().viewDeterminant = 1.0f;
        useAsEngineDevice();
        renderPhase() = 0;
    }
    void TearDown() override
    {
        // Every begin must have been matched by an end, also in tests where drawing or begin
        // throws.
        EXPECT_EQ(renderPhase(), 0);
        DeviceTest::TearDown();
        clearEffectCache();
        resetResourceSearch();
        setEffectEvaluateHook(nullptr);
    }

    // Makes a new material on each call, while the effect comes from loadEffectValue. Tests can
    // thus change settings without affecting another material.
    static JPtr<JMaterial2> material(const char* effectFile)
    {
        JPtr<JMappedShader> effect = loadEffectValue(effectFile, "shaders");
        return makeJ<JMaterial2>(effect.get());
    }
    IDirect3DDevice9* d3d() const { return dev.get(); }
    // Asks the device itself and not an engine record, so the tests see what the state blocks
    // really did. Zero is returned if the query writes nothing.
    DWORD renderState(D3DRENDERSTATETYPE state) const
    {
        DWORD value = 0;
        dev.get()->GetRenderState(state, &value);
        return value;
    }
};

} // namespace Tk3D::Testing
