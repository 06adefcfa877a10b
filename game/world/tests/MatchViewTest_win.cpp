// What a player sees of a match through the panels over it: the score panel, the target-action
// line ("Ball in hand: ...") and the commentary lines. At every size of window the options offer
// (the pages' 640 x 480 document stretched over the window, the camera keeping its vertical field
// of view), none of them covers another, a ball, or the cue while it is drawn; and the first view
// of a turn shows the cue ball, the ball to aim at and mostly cloth wherever the cue ball lies.
// The geometry goes through the world's own camera; the window of 800 x 600 is read back too.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "data/generator/CueModel.h"
#include "data/generator/MenuImages.h"
#include "data/generator/RoomTerrace.h"
#include "data/generator/TableModel.h"
#include "engine/app/DisplayModes_win.h"
#include "engine/core/ComPtr.h"
#include "engine/frame/EngineFrame.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/UIObject.h"
#include "game/pool/Ball.h"
#include "game/pool/CameraMaths.h"
#include "game/pool/CueMaths.h"
#include "game/pool/Game.h"
#include "game/pool/IdRegistry.h"
#include "game/pool/Pocket.h"
#include "game/world/tests/TableLookFixture_win.h"
#include "tests/support/CaseName.h"

namespace Tk3D::Testing {
namespace {

// A rectangle and a disc in a window's pixels.
struct CPixelRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};
struct CPixelDisc {
    float x = 0, y = 0, radius = 0;
};

bool overlap(const CPixelRect& a, const CPixelRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool overlap(const CPixelDisc& d, const CPixelRect& r)
{
    const float dx = d.x - std::clamp(d.x, r.left, r.right), dy = d.y - std::clamp(d.y, r.top, r.bottom);
    return dx * dx + dy * dy < d.radius * d.radius;
}

// A window of `width` x `height` as the match shows it through the world's camera.
class CWindowView {
public:
    CWindowView(JCamera& camera, float width, float height) : m_width(width), m_height(height)
    {
        if (!camera.getWorldMatrix().inverse(m_view))
            m_view = CMatrix::identity();
        m_projection = CMatrix::perspectiveFovLH(camera.getFOV(), width / height, 0.01f, 100.0f);
    }

    // A rectangle of the pages' document in the window.
    CPixelRect pageRect(int32_t x, int32_t y, int32_t w, int32_t h) const
    {
        const float sx = m_width / float(PoolData::kMenuWidth), sy = m_height / float(PoolData::kMenuHeight);
        return {float(x) * sx, float(y) * sy, float(x + w) * sx, float(y + h) * sy};
    }
    // The disc a sphere shows as (false when it lies behind the camera): its centre's place and the
    // farthest of points around its rim across the line of sight.
    bool discOf(const CVector3f& centre, float radius, CPixelDisc& disc) const
    {
        const CVector3f c = m_view.transformCoord(centre);
        if (c.z < radius + 0.02f)
            return false;
        const CVector3f across = c.cross(CVector3f(0, 1, 0)).normalized();
        const CVector3f up = across.cross(c).normalized();
        const auto place = [&](const CVector3f& p) {
            const CVector3f s = m_projection.transformCoord(p);
            return std::array<float, 2>{(s.x * 0.5f + 0.5f) * m_width, (0.5f - s.y * 0.5f) * m_height};
        };
        const std::array<float, 2> middle = place(c);
        disc = {middle[0], middle[1], 0};
        for (int k = 0; k < 12; ++k) {
            const float a = float(k) * std::numbers::pi_v<float> / 6;
            const std::array<float, 2> rim = place(c + (across * std::cos(a) + up * std::sin(a)) * radius);
            disc.radius = std::max(disc.radius, std::hypot(rim[0] - middle[0], rim[1] - middle[1]));
        }
        return true;
    }
    bool inside(const CPixelDisc& d) const { return d.x >= 0 && d.y >= 0 && d.x < m_width && d.y < m_height; }

private:
    float m_width, m_height;
    CMatrix m_view, m_projection;
};

// The window sizes the options offer: the adapter's modes, and the common sizes of every shape.
std::vector<std::array<UINT, 2>> offeredWindowSizes(IDirect3DDevice9* device)
{
    std::vector<std::array<UINT, 2>> sizes = {{640, 480},   {800, 600},   {1024, 768}, {1152, 864}, {1280, 960},
                                              {1280, 1024}, {1280, 720},  {1280, 800}, {1366, 768}, {1600, 900},
                                              {1680, 1050}, {1920, 1080}, {1920, 1200}};
    AdapterTable adapters;
    ComPtr<IDirect3D9> d3d;
    if (device->GetDirect3D(d3d.put()) != D3D_OK)
        return sizes;
    enumerateDisplayModes(adapters, d3d.get());
    for (const D3DAdapterInfo& adapter : adapters)
        for (const D3DDeviceInfo& info : adapter.devices)
            for (const D3DModeInfo& mode : info.modes)
                sizes.push_back({mode.width, mode.height});
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

// A sphere the player must see: a ball, or a piece of the cue (its axis at one place, with the
// cue's radius there).
struct CSeenSphere {
    std::string what;
    CVector3f centre;
    float radius = 0;
};

// The panels over a match in a window: the score panel, the target-action line's box and the
// commentary's lines (the newest at its base, two older ones above it), placed as the commentary
// places them with the target-action line shown and hidden.
struct CMatchPanels {
    CPixelRect score, targetLine;
    std::vector<CPixelRect> commentShown, commentHidden;
};
CMatchPanels matchPanelsIn(const CWindowView& window)
{
    using namespace PoolData;
    CMatchPanels panels;
    panels.score = window.pageRect(kStatsPanelX, kStatsPanelY, kStatsPanelW, kStatsPanelH);
    panels.targetLine = window.pageRect(kTargetFieldX, kTargetFieldY, kTargetFieldW, kTargetFieldH);
    for (int32_t line = 0; line < 3; ++line) {
        const int32_t y = kCommentY - line * kCommentH;
        panels.commentShown.push_back(window.pageRect(kCommentX, y, kCommentW, kCommentH));
        panels.commentHidden.push_back(window.pageRect(kCommentX, y + kCommentH, kCommentW, kCommentH));
    }
    return panels;
}

// Every panel that covers one of `seen` in a window of that size, and every panel that covers
// another, one line each ("" when none).
std::string coveredIn(const CWindowView& window, const std::vector<CSeenSphere>& seen)
{
    const CMatchPanels panels = matchPanelsIn(window);
    std::vector<std::pair<std::string, CPixelRect>> named = {{"score panel", panels.score},
                                                             {"target-action line", panels.targetLine}};
    for (size_t i = 0; i < panels.commentShown.size(); ++i) {
        named.emplace_back("commentary line " + std::to_string(i), panels.commentShown[i]);
        named.emplace_back("commentary line " + std::to_string(i) + " (lowered)", panels.commentHidden[i]);
    }
    std::ostringstream out;
    for (const CSeenSphere& s : seen) {
        CPixelDisc disc;
        if (!window.discOf(s.centre, s.radius, disc))
            continue;
        for (const auto& [name, rect] : named)
            if (overlap(disc, rect))
                out << "the " << name << " covers " << s.what << " (at " << int(disc.x) << ", " << int(disc.y)
                    << ", radius " << disc.radius << ")\n";
    }
    for (size_t i = 0; i < panels.commentShown.size(); ++i) {
        if (overlap(panels.commentShown[i], panels.targetLine))
            out << "commentary line " << i << " runs into the target-action line\n";
        if (overlap(panels.commentShown[i], panels.score) || overlap(panels.commentHidden[i], panels.score))
            out << "commentary line " << i << " runs into the score panel\n";
    }
    if (overlap(panels.targetLine, panels.score))
        out << "the target-action line runs into the score panel\n";
    return out.str();
}

// What the first view of a turn shows beyond the cue ball: mostly cloth; or, along the short end
// cushion from its middle, where no pitch can show mostly cloth (the table ends ahead and beside
// within the view), the cloth seen from as steeply as the cue allows; or, aiming across the table,
// the room beyond the ball to aim at, at the pitch the player left.
enum class CBeyond { MostlyCloth, SteeperAlongTheEnd, KeptPitch };
// The farthest the match case draws the cue back before its screenshot while aiming (it draws to
// 0.2 and takes the cue within 0.02 of that).
constexpr float kCaseDrawnCueOffset = 0.22f;

// The cue's wood in the middle tenth of a frame's lowest fifth, where the camera behind the cue ball
// shows the cue's butt: its pixels not lit brighter than a red of 160, and the rows they lie in (as
// the match case counts them).
struct CCueWood {
    int pixels = 0, rows = 0;
};
CCueWood cueWoodBelowTheMiddle(const std::vector<uint32_t>& frame)
{
    CCueWood wood;
    for (int py = kLookHeight * 4 / 5; py < kLookHeight; ++py) {
        int inRow = 0;
        for (int px = kLookWidth * 45 / 100; px < kLookWidth * 55 / 100; ++px) {
            const CLookRgb c = lookRgbOf(frame[size_t(py) * kLookWidth + size_t(px)]);
            inRow += isCueWood(c) && c.r < 160;
        }
        wood.pixels += inRow;
        wood.rows += inRow > 0;
    }
    return wood;
}

// Where a shot left the cue ball and the one at the start of a turn, and the camera's pitch and
// zoom as the player left them.
struct CLie {
    std::string name;
    float x, z, oneX, oneZ;
    CBeyond beyond = CBeyond::MostlyCloth;
    float pitch = kMatchCameraPitch;
    float zoom = kMatchCameraZoom;
};

class MatchView : public TableLook {
protected:
    // A match of the game type between two players at this computer, the first aiming.
    void startMatch(const char* gameType)
    {
        for (const JPtr<JGame>& type : gameTypes())
            if (type->getName() == gameType)
                world->pendingGame = type;
        ASSERT_TRUE(world->pendingGame);
        // The game type's own table (carom billiards: the table without pockets).
        world->loadTableModels(JWorld::tableSceneName(world->pendingGame.get(), 1));
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Ann"), makeJ<JLocalPlayer>("Ben")};
        world->startGame();
        world->setState(kStateAiming);
        for (int i = 0; i < 2; ++i)
            drawFrame();
    }

    // The cue ball and the one stay on the table, the other balls leave it.
    void keepOnlyTheCueBallAndTheOne()
    {
        for (int32_t id = 2; id <= 9; ++id)
            if (const JPtr<JBall> ball = findBall(id))
                ball->removeBody();
    }
    // The lies of the cue ball and the one after a shot that left the cue ball near a cushion or in
    // a corner: the one in the table's middle, on the spot of the half the cue ball is not in, or
    // along a cushion from the cue ball (in a corner, just beside it along either cushion); and the
    // cue ball on the head spot, the one in the far foot-right corner.
    std::vector<CLie> turnLies() const
    {
        const float r = world->ballRadius;
        const CBoundingBoxf& cloth = world->clothBox;
        const float inset = r + 0.02f;
        const float left = cloth.min.x + inset, right = cloth.max.x - inset;
        const float head = cloth.min.z + inset, foot = cloth.max.z - inset;
        const float midX = 0.5f * (cloth.min.x + cloth.max.x), midZ = 0.5f * (cloth.min.z + cloth.max.z);
        const float quarter = 0.25f * (cloth.max.z - cloth.min.z);
        struct CPlace {
            const char* name;
            float x, z;
        };
        const CPlace places[] = {
            {"head-left corner", left, head},   {"head cushion", midX, head},
            {"head-right corner", right, head}, {"right cushion, head half", right, midZ - quarter},
            {"right cushion", right, midZ},     {"right cushion, foot half", right, midZ + quarter},
            {"foot-right corner", right, foot}, {"foot cushion", midX, foot},
            {"foot-left corner", left, foot},   {"left cushion, foot half", left, midZ + quarter},
            {"left cushion", left, midZ},       {"left cushion, head half", left, midZ - quarter},
        };
        std::vector<CLie> lies;
        for (const CPlace& place : places) {
            const float spotZ = place.z < midZ ? midZ + quarter : midZ - quarter;
            lies.push_back({std::string(place.name) + ", the one mid-table", place.x, place.z, midX, midZ});
            lies.push_back(
                {std::string(place.name) + ", the one on the other half's spot", place.x, place.z, midX, spotZ});
        }
        // The cue ball in a corner and the one a little way along a cushion from it (as seen in a match:
        // a tenth of a unit along the end cushion, a hundredth off it).
        const struct {
            const char* name;
            float x, z, alongX, alongZ;
        } corners[] = {{"foot-right corner", right, foot, -1, -1},
                       {"foot-left corner", left, foot, 1, -1},
                       {"head-left corner", left, head, 1, 1},
                       {"head-right corner", right, head, -1, 1}};
        for (const auto& corner : corners) {
            lies.push_back({std::string(corner.name) + ", the one beside it along the end cushion", corner.x, corner.z,
                            corner.x + 0.1f * corner.alongX, corner.z + 0.01f * corner.alongZ});
            lies.push_back({std::string(corner.name) + ", the one beside it along the side cushion", corner.x, corner.z,
                            corner.x + 0.01f * corner.alongX, corner.z + 0.1f * corner.alongZ});
        }
        // The cue ball a little way out of a corner (0.07 along either cushion from touching both)
        // and the one 0.045 along both towards the corner, between it and the pocket, as the
        // computer's break left them in a match: the view looks into the corner.
        const float depth = PoolData::CTableSize{}.cushionDepth;
        for (const auto& corner : corners) {
            const float touchX = corner.alongX < 0 ? cloth.max.x - depth - r : cloth.min.x + depth + r;
            const float touchZ = corner.alongZ < 0 ? cloth.max.z - depth - r : cloth.min.z + depth + r;
            const float x = touchX + 0.07f * corner.alongX, z = touchZ + 0.07f * corner.alongZ;
            const float oneX = x - 0.045f * corner.alongX, oneZ = z - 0.045f * corner.alongZ;
            const std::string name = std::string(corner.name) + ", the one between it and the corner pocket";
            lies.push_back({name, x, z, oneX, oneZ, CBeyond::KeptPitch});
            if (corner.alongZ < 0)
                lies.push_back({name + ", the camera further back", x, z, oneX, oneZ, CBeyond::KeptPitch,
                                kMatchCameraPitch, 3.0f});
        }
        lies.push_back({"right cushion, the one further along it", right, midZ, right, midZ - quarter});
        lies.push_back({"foot cushion, the one further along it", midX, foot, midX - quarter / 2, foot,
                        CBeyond::SteeperAlongTheEnd});
        lies.push_back(
            {"head spot, the one in the far foot-right corner", midX, midZ - quarter, right, foot, CBeyond::KeptPitch});
        // As the computer's break left them in a match: the cue ball by the head cushion, the one
        // beside it and nearer that cushion.
        lies.push_back({"head cushion, the one beside it and nearer the cushion", -0.040f, -1.124f, 0.046f, -1.165f,
                        CBeyond::SteeperAlongTheEnd});
        return lies;
    }
    // The first turn's view after a shot that ended with the other player's foul and left the balls
    // at `lie`, the camera at the pitch the player left it at; the foul's commentary stays into the
    // turn.
    void startTurnAt(const CLie& lie, JBall& cueBall, JBall& one)
    {
        const float r = world->ballRadius;
        world->setState(kStateShotRunning);
        world->effects().showMessage("foul_lowest_not_first", {});
        // By a player whose name is longer than the line (a joining machine's player's name may
        // have 64 characters).
        world->effects().showMessage("foul", {"Maximilian Oberhofer-Wittgenstein"});
        cueBall.updateBody({lie.x, r, lie.z});
        one.updateBody({lie.oneX, r, lie.oneZ});
        world->ballInHandMode = 1;
        world->cameraPitch = lie.pitch;
        world->zoom = lie.zoom;
        world->setState(kStateAiming);
    }
    // The camera's place, and the line of sight through the middle of a pixel of the window.
    CVector3f eyeInWorld()
    {
        const CMatrix& toWorld = world->camera->getWorldMatrix();
        return {toWorld(3, 0), toWorld(3, 1), toWorld(3, 2)};
    }
    CVector3f sightThrough(int px, int py)
    {
        const CMatrix& projection = world->camera->getProjectionMatrix();
        return world->camera->getWorldMatrix().transformNormal(
            {((float(px) + 0.5f) / kLookWidth * 2 - 1) / projection(0, 0),
             (1 - (float(py) + 0.5f) / kLookHeight * 2) / projection(1, 1), 1});
    }

    std::vector<CSeenSphere> ballsInPlay()
    {
        std::vector<CSeenSphere> seen;
        for (const JPtr<JBall>& ball : world->balls)
            if (isBallInPlay(*ball))
                seen.push_back({"ball " + std::to_string(ball->getId()), ball->getPosition(), world->ballRadius});
        return seen;
    }
    // A place along the cue where the frame placed it, `t` of its length from the tip: the point
    // of its axis and the cue's radius there.
    CSeenSphere cueAt(float t, const std::string& what)
    {
        const CMatrix& m = world->cue->getWorldMatrix();
        const CVector3f axis = m.transformCoord({0, 0, -t});
        const float radius = (m.transformCoord({PoolData::cueRadiusAt(t), 0, -t}) - axis).length();
        return {what + " at " + std::to_string(int(t * 100)) + "% of its length", axis, radius};
    }
    std::vector<CSeenSphere> cueNow(const std::string& what)
    {
        std::vector<CSeenSphere> seen;
        for (int k = 0; k <= 40; ++k)
            seen.push_back(cueAt(float(k) / 40, what));
        return seen;
    }
    // The cue drawn back from its rest to the farthest, placed by a frame's update at each offset.
    std::vector<CSeenSphere> cueDrawnBack()
    {
        std::vector<CSeenSphere> seen;
        for (float offset = kRestingCueOffset; offset <= kMaxCueOffset + 0.001f; offset += 0.05f) {
            world->shot.strength = offset;
            engineFrameMove(20);
            EXPECT_TRUE(world->cue->isVisible());
            const std::vector<CSeenSphere> cue = cueNow("the cue drawn to " + std::to_string(offset));
            seen.insert(seen.end(), cue.begin(), cue.end());
        }
        world->shot.strength = kRestingCueOffset;
        return seen;
    }
};

struct CGameTypeCase {
    const char* name;
    const char* gameType;
};
class MatchPanels : public MatchView, public ::testing::WithParamInterface<CGameTypeCase> {};

// At the break the panels leave every ball and the cue, drawn back from its rest to the farthest,
// clear in every window size; in the window itself the cue shows where it is drawn to.
TEST_P(MatchPanels, LeaveTheBallsAndTheDrawnCueClearAtTheBreakInEveryWindowSize)
{
    startMatch(GetParam().gameType);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<CSeenSphere> seen = ballsInPlay();
    EXPECT_GE(seen.size(), 3u);
    const std::vector<CSeenSphere> cue = cueDrawnBack();
    seen.insert(seen.end(), cue.begin(), cue.end());
    for (const auto& size : offeredWindowSizes(dev.get())) {
        const CWindowView window(*world->camera, float(size[0]), float(size[1]));
        const std::string covered = coveredIn(window, seen);
        EXPECT_TRUE(covered.empty()) << "at " << size[0] << " x " << size[1] << ":\n" << covered;
    }

    // Close up on the cue ball, as while the tip key is held: the panels leave it clear too.
    world->zoom = kMinZoom;
    engineFrameMove(20);
    const std::vector<CSeenSphere> closeUp = {
        {"the cue ball close up", world->shot.cueBall->getPosition(), world->ballRadius}};
    for (const auto& size : offeredWindowSizes(dev.get())) {
        const CWindowView window(*world->camera, float(size[0]), float(size[1]));
        const std::string covered = coveredIn(window, closeUp);
        EXPECT_TRUE(covered.empty()) << "at " << size[0] << " x " << size[1] << ":\n" << covered;
    }
    world->zoom = kMatchCameraZoom;

    // The window of 800 x 600: with the cue drawn back a little, the places along its shaft in the
    // window show its light wood.
    world->shot.strength = 0.25f;
    for (int i = 0; i < 2; ++i)
        drawFrame();
    saveShot(std::string("break-cue-drawn-") + GetParam().gameType);
    const CWindowView window(*world->camera, float(kLookWidth), float(kLookHeight));
    const std::vector<uint32_t> frame = dev.readBackBuffer();
    int shown = 0, wood = 0;
    for (int k = 0; k <= 80; ++k) {
        // The shaft: from behind the ferrule to the joint.
        const CSeenSphere s = cueAt(0.03f + 0.47f * float(k) / 80, "the shaft");
        CPixelDisc disc;
        if (!window.discOf(s.centre, s.radius, disc) || !window.inside(disc))
            continue;
        const CLookRgb c = lookRgbOf(frame.at(size_t(disc.y) * kLookWidth + size_t(disc.x)));
        ++shown;
        wood += isCueWood(c);
    }
    EXPECT_GE(shown, 6) << "places of the cue in the window";
    EXPECT_GE(wood * 10, shown * 8) << wood << " of " << shown << " places along the cue show its wood";
}

INSTANTIATE_TEST_SUITE_P(GameTypes, MatchPanels,
                         ::testing::Values(CGameTypeCase{"nine ball", "9ball"}, CGameTypeCase{"billiard", "billiard"}),
                         CaseName());

// The first view of a turn after a shot that left the cue ball near a cushion or in a corner (as
// after the other player's foul, with the ball in hand), the camera at the match's pitch as the
// player left it: the camera stands behind the cue ball and looks at the ball to aim at, the one,
// which lies in the table's middle, on the spot of the half the cue ball is not in, or along a
// cushion from the cue ball (in a corner, just beside it along either cushion), where the line of
// sight runs along that cushion. The view shows both balls, the cue's butt in the lowest fifth of
// the window's middle (at rest; drawn back as far as the match case draws it before its
// screenshot, its wood in a thirtieth of that fifth's rows), and beyond the cue ball mostly cloth: at least two fifths
// of the window above the cue ball is cloth, more than shows the room around the table (where the line of sight passes
// the table's top). Neither ball, nor the cue at rest or drawn, lies under a panel in any window size. Aiming from the
// table's middle at the one in a far corner, the view keeps its pitch: the room beyond that corner shows, and so does
// the cue. So it does with the cue ball near a corner and the one between it and the corner pocket, also with the
// camera further back as the computer's break leaves it: beyond them lies the room, and no steeper view shows more of
// the table (an eighth of the window is cloth, a ninth further back; at the pitch of 1.2 a little
// less). In every view the cue ball shows where the match case looks for it, in the window's
// middle at 71 % of its height, with the cloth around it: at least a quarter of the box of a sixth
// of the window's width and an eighth of its height around that place.
TEST_F(MatchView, TheTurnsFirstViewShowsTheCueBallTheBallToAimAtAndMostlyClothNearEveryCushion)
{
    startMatch("9ball");
    ASSERT_FALSE(HasFatalFailure());
    const JPtr<JBall> cueBall = findBall(0), one = findBall(1);
    ASSERT_TRUE(cueBall && one);
    keepOnlyTheCueBallAndTheOne();
    const float r = world->ballRadius;
    const CBoundingBoxf& table = world->tableBox;
    const std::vector<CLie> lies = turnLies();
    const std::vector<std::array<UINT, 2>> sizes = offeredWindowSizes(dev.get());
    int view = 0;
    for (const CLie& lie : lies) {
        SCOPED_TRACE(lie.name);
        startTurnAt(lie, *cueBall, *one);
        if (lie.beyond == CBeyond::KeptPitch) {
            EXPECT_EQ(world->cameraPitch, kMatchCameraPitch) << "the turn's pitch";
        } else if (lie.beyond == CBeyond::SteeperAlongTheEnd) {
            EXPECT_GT(world->cameraPitch, kMatchCameraPitch + 0.2f) << "the turn's pitch";
            EXPECT_LE(world->cameraPitch, kTurnViewMaxPitch) << "the turn's pitch";
        }
        drawFrame();
        saveShot("turn-view-" + std::to_string(view++));

        const std::vector<uint32_t> frame = dev.readBackBuffer();
        const auto pixelsOf = [&](const JBall& ball, const auto& looks) {
            int x = 0, y = 0, n = 0;
            if (!screenOfWorld(ball.getPosition(), x, y))
                return -1;
            for (int py = std::max(0, y - 6); py <= std::min(kLookHeight - 1, y + 6); ++py)
                for (int px = std::max(0, x - 6); px <= std::min(kLookWidth - 1, x + 6); ++px)
                    n += looks(lookRgbOf(frame.at(size_t(py) * kLookWidth + size_t(px))));
            return n;
        };
        EXPECT_GE(pixelsOf(*cueBall, [](const CLookRgb& c) { return c.r > 190 && c.g > 190 && c.b > 170; }), 6)
            << "white pixels of the cue ball";
        EXPECT_GE(pixelsOf(*one, [](const CLookRgb& c) { return c.r > 150 && c.g > 100 && c.b < c.g - 50; }), 6)
            << "yellow pixels of the one ball";

        // The commentary in the window: the newest line ("Foul by Maximilian Ober...!") at its base,
        // the older one above it, both clear of the target-action line below and of the view to
        // their right.
        ASSERT_TRUE(world->targetActions->isVisible());
        const CWindowView window(*world->camera, float(kLookWidth), float(kLookHeight));
        const CMatchPanels panels = matchPanelsIn(window);
        const auto creamIn = [&](const CPixelRect& rect) {
            int n = 0;
            for (int py = int(rect.top); py < int(rect.bottom); ++py)
                for (int px = int(rect.left); px < int(rect.right); ++px) {
                    const CLookRgb c = lookRgbOf(frame.at(size_t(py) * kLookWidth + size_t(px)));
                    n += c.r > 200 && c.g > 190 && c.b > 150 && c.r >= c.b;
                }
            return n;
        };
        EXPECT_GE(creamIn(panels.commentShown[0]), 20) << "the newest commentary line";
        EXPECT_GE(creamIn(panels.commentShown[1]), 20) << "the older commentary line, above it";
        EXPECT_LT(creamIn(panels.commentShown[2]), 5) << "no third line";
        for (int line = 0; line < 2; ++line) {
            // The 60 pixels past the box (the cue ball lies further in).
            CPixelRect right = panels.commentShown[size_t(line)];
            right.left = right.right + 1;
            right.right = right.left + 60;
            EXPECT_LT(creamIn(right), 5) << "commentary line " << line << " runs past its box";
        }

        // Above the cue ball: the cloth's pixels, and those whose line of sight passes the
        // table's top.
        int cueX = 0, cueY = 0;
        ASSERT_TRUE(screenOfWorld(cueBall->getPosition(), cueX, cueY));
        const CVector3f eye = eyeInWorld();
        int above = 0, green = 0, room = 0;
        for (int py = 0; py < cueY; ++py)
            for (int px = 0; px < kLookWidth; ++px) {
                ++above;
                const CLookRgb c = lookRgbOf(frame[size_t(py) * kLookWidth + size_t(px)]);
                green += isClothGreen(c);
                const CVector3f sight = sightThrough(px, py);
                const CVector3f onTop = eye + sight * ((table.max.y - eye.y) / std::min(sight.y, -1e-6f));
                room += sight.y >= 0 || onTop.x < table.min.x || onTop.x > table.max.x || onTop.z < table.min.z ||
                        onTop.z > table.max.z;
            }
        // Around the cue ball, where the match case looks for it: the cue ball, and the cloth.
        const int boxW = kLookWidth / 6, boxH = kLookHeight / 8;
        const int boxX = kLookWidth / 2 - boxW / 2, boxY = kLookHeight * 71 / 100 - boxH / 2;
        EXPECT_TRUE(cueX >= boxX && cueX < boxX + boxW && cueY >= boxY && cueY < boxY + boxH)
            << "the cue ball shows at " << cueX << ", " << cueY;
        int around = 0;
        for (int py = boxY; py < boxY + boxH; ++py)
            for (int px = boxX; px < boxX + boxW; ++px)
                around += isClothGreen(lookRgbOf(frame[size_t(py) * kLookWidth + size_t(px)]));
        EXPECT_GE(around * 4, boxW * boxH)
            << "the cloth fills " << 100 * around / (boxW * boxH) << "% around the cue ball";
        if (lie.beyond == CBeyond::MostlyCloth) {
            EXPECT_GE(green * 5, above * 2) << "the cloth fills " << 100 * green / above << "% beyond the cue ball";
            EXPECT_GT(green, room) << "the cloth fills " << 100 * green / above << "%, the room around the table "
                                   << 100 * room / above << "% beyond the cue ball";
        }
        // The cue's butt, at rest, in the middle tenth of the window's lowest fifth: its wood, not lit
        // brighter than a red of 160 (as the match case counts it).
        const CCueWood butt = cueWoodBelowTheMiddle(frame);
        EXPECT_GE(butt.pixels, 100) << "pixels of the cue's wood at the bottom of the window";
        // Drawn back as far as the match case draws it before its screenshot while aiming: running
        // out of the window's bottom, and thin in the steeper views, its wood still shows in a
        // thirtieth of the window's rows of that strip (as the match case counts them).
        world->shot.strength = kCaseDrawnCueOffset;
        drawFrame();
        const int woodRows = cueWoodBelowTheMiddle(dev.readBackBuffer()).rows;
        EXPECT_GE(woodRows * 30, kLookHeight)
            << woodRows << " rows of the drawn cue's wood at the bottom of the window";
        world->shot.strength = kRestingCueOffset;
        drawFrame();

        std::vector<CSeenSphere> seen = {{"the cue ball", cueBall->getPosition(), r},
                                         {"the ball to aim at", one->getPosition(), r}};
        const std::vector<CSeenSphere> cue = cueDrawnBack();
        seen.insert(seen.end(), cue.begin(), cue.end());
        for (const auto& size : sizes) {
            const CWindowView window(*world->camera, float(size[0]), float(size[1]));
            const std::string covered = coveredIn(window, seen);
            EXPECT_TRUE(covered.empty()) << "at " << size[0] << " x " << size[1] << ":\n" << covered;
        }
    }
}

// The first view of a turn in the terrace, on either game type's table: at each lie above, and
// with the cue ball on a side cushion level with a post of the timber frame that carries the lamps
// and the one straight across the table (the camera then stands behind the cue ball as far out
// beside the table as it goes), at the match's pitch and at a lower one the player left, no shape
// of the room comes between the camera and the cloth. Every pixel whose line of sight meets the
// cloth shows the same with the room's shapes ("hall") hidden as with them drawn; but for the
// pockets' holes, through which the paving under the table shows (the frame is read without the
// game's glow, which would spread the room's light over the cloth's edge).
class TerraceTurnView : public MatchView, public ::testing::WithParamInterface<CGameTypeCase> {};

TEST_P(TerraceTurnView, TheLampFrameLeavesTheClothClear)
{
    world->roomTypeGroup->setSelected(PoolData::kTerraceRoom - 1, false);
    world->loadRoom();
    startMatch(GetParam().gameType);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(world->room);
    JNode* shapes = world->room->getNamedNode("hall");
    ASSERT_TRUE(shapes);
    worldDevice(*world).viewport->setBloomRequested(false);
    const JPtr<JBall> cueBall = findBall(0), one = findBall(1);
    ASSERT_TRUE(cueBall && one);
    keepOnlyTheCueBallAndTheOne();
    const CBoundingBoxf& cloth = world->clothBox;
    std::vector<CLie> lies = turnLies();
    const float inset = world->ballRadius + 0.02f;
    const float left = cloth.min.x + inset, right = cloth.max.x - inset;
    for (const auto& [lo, hi] : PoolData::terraceLampFrame()) {
        if (lo.y > 0)
            continue; // a beam
        const float x = lo.x < 0 ? left : right, z = 0.5f * (lo.z + hi.z);
        const std::string name = std::string(lo.x < 0 ? "left" : "right") +
                                 " cushion level with the post at z = " + std::to_string(z) +
                                 ", the one straight across";
        lies.push_back({name, x, z, left + right - x, z});
        lies.push_back({name + ", the camera lowered", x, z, left + right - x, z, CBeyond::MostlyCloth, 0.45f});
    }
    const auto overAPocket = [](const CVector3f& at) {
        for (const auto& [id, pocket] : JIDClass<JPocket>::registry()) {
            const CBoundingBoxf& box = pocket->getWorldBox();
            if (at.x > box.min.x - 0.05f && at.x < box.max.x + 0.05f && at.z > box.min.z - 0.05f &&
                at.z < box.max.z + 0.05f)
                return true;
        }
        return false;
    };
    int view = 0;
    for (const CLie& lie : lies) {
        SCOPED_TRACE(lie.name);
        startTurnAt(lie, *cueBall, *one);
        drawFrame();
        saveShot(std::string("terrace-turn-view-") + GetParam().gameType + "-" + std::to_string(view++));
        const std::vector<uint32_t> drawn = dev.readBackBuffer();
        // The same frame again without the room's shapes.
        shapes->setVisible(false);
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR(0xFF000000), 1.0f, 0);
        engineRender();
        const std::vector<uint32_t> bare = dev.readBackBuffer();
        shapes->setVisible(true);

        const CVector3f eye = eyeInWorld();
        int onCloth = 0, covered = 0;
        for (int py = 0; py < kLookHeight; ++py)
            for (int px = 0; px < kLookWidth; ++px) {
                const CVector3f sight = sightThrough(px, py);
                if (sight.y >= 0)
                    continue;
                const CVector3f at = eye + sight * ((cloth.max.y - eye.y) / sight.y);
                if (at.x < cloth.min.x || at.x > cloth.max.x || at.z < cloth.min.z || at.z > cloth.max.z ||
                    overAPocket(at))
                    continue;
                const size_t i = size_t(py) * kLookWidth + size_t(px);
                const CLookRgb a = lookRgbOf(drawn[i]), b = lookRgbOf(bare[i]);
                ++onCloth;
                covered += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
            }
        EXPECT_GE(onCloth, kLookWidth * kLookHeight / 10) << "pixels of the cloth in the view";
        EXPECT_EQ(covered, 0) << "of " << onCloth << " pixels of the cloth, the room's shapes cover " << covered;
    }
}

INSTANTIATE_TEST_SUITE_P(GameTypes, TerraceTurnView,
                         ::testing::Values(CGameTypeCase{"nine ball", "9ball"}, CGameTypeCase{"billiard", "billiard"}),
                         CaseName());

} // namespace
} // namespace Tk3D::Testing
