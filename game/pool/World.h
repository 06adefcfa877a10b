// JWorld: the game's one world object, reached through JWorld::instance. It holds the state of the
// match in progress that the simulation, the rules and the players work on (the table, the balls,
// the shot, the physics world with its contact effects, the turn flags), and the seam through which
// their outward effects leave the simulation (IWorldEffects).
//
// Where the operations live:
//   game/pool/World.cpp           the singleton, getMarkPosition, the commentary
//   game/pool/WorldState.cpp      setState with the turn-start actions, setPaused,
//                                 updateInputCapture, setCueBall, setCueTipTexture
//   game/pool/WorldUpdate.cpp     the per-frame update, startGame, the key capture's calls
//   game/pool/WorldFrameSteps.cpp the camera, cue and aiming steps of the frame
//   game/world/World_win.cpp      the device half: initialise, tearDown, startWorld,
//                                 shutdownWorld, loadCueModel (game/world/WorldDevice_win.h)
//   game/world/Settings.cpp       reading and writing the settings file
//   game/pool/WorldTable.cpp      setTableScene (pockets, boxes), tableStandRefusal (where a
//                                 ball may be put, where one may rest), tableSceneName
//   game/world/WorldRoom_win.cpp  the device half of room, table and sky loading: loadRoom,
//                                 loadSky, loadTableModels
//   game/pool/WorldPhysics.cpp    the physics world: initPhysics, destroyPhysics, setBallShape,
//                                 createBallBody, rebuildBallBody, buildTableCollision
//   game/pool/ContactEffects.cpp  createContactEffects and the contact state switches
//   game/pool/Strike.cpp          computeStrike, strike, strikeAndSend
//   game/pool/ShotSearch.cpp      the computer player's search: think, evaluateCandidate,
//                                 checkPlayerBallState, the cushion lines
//   game/pool/CuePlacement.cpp    where the computer player puts the cue ball in hand
//   game/pool/WorldTargets.cpp    the markers, target picking, setTargetPocket
//   game/pool/WorldBallInHand.cpp the special-action line and ball in hand of the aiming state
//   game/menus/                   setupMenus, the pages' handlers and bindings, one file per
//                                 family (MenuSetup_win.cpp, MenuHandlers_win.cpp, ...)
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/DisplayModeRecord.h"
#include "engine/scene/Bounds.h"
#include "engine/scene/Group.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Value.h"
#include "game/input/FrameInput.h"
#include "game/pool/Ball.h"
#include "game/pool/ContactEffects.h"
#include "game/pool/HitParams.h"
#include "game/pool/NetPeer.h"
#include "game/pool/Player.h"
#include "game/pool/TableLine.h"
#include "game/pool/ViewClipMaths.h"
#include "game/pool/WorldEffects.h"
#include "game/pool/WorldSenders.h"
#include "game/update/FrameClock.h"
#include "platform/newton/Newton.h"

namespace Tk3D {

// Physics units per scene unit: the physics world works in centimetres, the scene in metres.
constexpr float kToPhysics = 100.0f;

class JCamera;
class JGame;
class JMappedSoundData;
struct CWorldDevice;
struct CPlayerPageControls;
struct CSavedGamePageControls;
namespace UI {
class JButton;
class JRadioGroup;
class JUIObject;
} // namespace UI

// Deletes the world's device members through the function their maker installed.
struct CWorldDeviceDelete {
    void (*destroy)(CWorldDevice*) = nullptr;
    void operator()(CWorldDevice* device) const
    {
        if (destroy)
            destroy(device);
    }
};

// The world's states (the `state` field; only JWorld::setState writes it).
enum WorldState : int32_t {
    kStateStartMenus = 1,     // no match in progress: the start menus are up
    kStateAiming = 2,         // a player at this machine aims
    kStatePickingTargets = 3, // that player picks targets with the mouse while Shift is held
    kStateShotRunning = 4,    // the struck balls are simulated
    kStateWaiting = 5,        // network play: waiting while the striking peer resolves the turn
    kStateAIThinking = 6,     // a computer player's shot search runs in time slices
    kStateAICue = 7,          // the computer player's cue animation before its strike
    kStateRemoteTurn = 8,     // the player in turn is on the other machine
    kStateNotInitialised = 9, // constructed, not yet initialised
};

// The registered game types (JWorld::initialise fills it, JWorld::tearDown empties it).
std::vector<JPtr<JGame>>& gameTypes();
// The registered game type of that name, whatever its case; null when there is none.
JGame* findGameType(const std::string& name);
// Engine time (milliseconds) of the last change of the world state; the marker pulse counts from it.
extern int32_t pulseStartTime;
// The balls that JWorld::setState collected when the last turn started.
std::vector<JPtr<JBall>>& turnStartBalls();

// The table's three collision parts, in the order of their material groups.
enum TablePart { kCloth = 0, kCushions = 1, kWood = 2, kTablePartCount = 3 };
// The names of the table's nodes of each part: "sukno", "rezina", "derevo".
extern const char* const kTablePartNames[kTablePartCount];

class JWorld : public JGroup {
public:
    TK3D_ALIGNED_NEW

    // The one world: created on first use (16-byte aligned: the world holds matrices).
    static JWorld& instance();
    // Drops the singleton's reference (shutdown and tests); the next instance() makes a new world.
    static void releaseInstance();

    // A new world registers itself as the singleton; a world registered before loses that place.
    JWorld();
    ~JWorld() override;

    void validate() override { JGroup::validate(); }

    // ---- The frame ----------------------------------------------------------------------------
    // The game's whole per-frame logic, run by the engine as the scene root's update, in this
    // order: the pending room load (at engine frame pendingRoomLoad), the children's update, the
    // marker pulse, the running shot's step in state 4 or else one drain of the network queue,
    // the frame state S (the state from here on), the aiming aids hidden, the computer player's
    // thinking (6), the camera's orientation, the Shift switch (2 <-> 3), the input devices, the
    // mouse deltas, the markers, the steps of S (a strike ends the frame there), the held actions,
    // the camera, the cue, the near plane, the menu request (setPaused), the commentary and the
    // music, and the frame's pacing.
    void update() override;
    // Starts the match with pendingGame: the cursor is hidden and the in-game page shown, then
    // (std::runtime_error "Invalid game type" without a pending game) the previous game's balls
    // and classes are destroyed and the statistics table released, the game becomes current,
    // racks, the first player is in turn, the cue ball is placed, the physics world is built,
    // the match camera is set and the statistics page shown. The caller sets the state.
    void startGame();

    // Where the update reads the input devices and the wall clock; not owned. The game installs
    // the DirectInput devices and the system clock (initialise), tests a script and a fake clock.
    // Without a source no device is read; without a clock nothing is paced and the computer
    // player's search runs one step per frame.
    IInputSource* inputSource = nullptr;
    IFrameClock* updateClock = nullptr;

    // The controls page's key table: the row whose action a capture rebinds (-1: none), the row of
    // an action that lost its control emptied, and the end of a capture.
    int32_t keyTableRow = -1;
    void clearKeyCell(int32_t row);
    void onKeyCaptured();
    // The key page's side of both (installed with the menus; none on the host): the emptied cell,
    // and the page made idle again.
    std::unique_ptr<IKeyCaptureSink> keyPage;

    // What the steps of one frame share.
    struct CUpdateFrame {
        int32_t state = 0;      // the frame state S
        int32_t cameraMode = 0; // the effective camera mode of the frame
        float pulse = 0;        // the marker pulse, 0..1
        uint32_t frameMs = 0;   // the frame's duration in whole milliseconds
        bool aiming = false;    // S is 2 and the cue ball is clear of the other balls
        CFrameInput input;      // what the frame's input items asked for
    };
    // The camera, cue and aiming steps of the frame, in the order the update runs them.
    void orientCamera(CUpdateFrame& frame);
    void updateMarkers(CUpdateFrame& frame);
    void pickTargets(CUpdateFrame& frame);
    void animateAICue(CUpdateFrame& frame);
    // The held actions, ball in hand, special actions and strike of the aiming state; true when
    // the player struck (the frame ends there).
    bool applyAimingActions(CUpdateFrame& frame);
    void applyHeldActions(CUpdateFrame& frame);
    void placeCamera(CUpdateFrame& frame);
    void placeCue(CUpdateFrame& frame);
    void adjustNearPlane(CUpdateFrame& frame);
    // The camera preset of a match start.
    void applyMatchCamera();
    // Shows the statistics page of the current game's type (nothing without a current game).
    void showStatsPage();
    void onInvalidate() override { JGroup::onInvalidate(); }

    // ---- World state ------------------------------------------------------------------------
    // Changes the state and runs the new state's entry actions: a turn starts with 2 (not when
    // coming back from 3): the shot is reset on the striking peer, then the computer player's
    // search starts (6), a remote player's turn waits (8) or a local player aims (the camera turns
    // toward a single ball in play); the Turn_Start sound, the cue tip spot, the score table and,
    // after 4 or 1, the sync message follow. 4 clears the commentary and the balls' shot marks;
    // any other state hides the cue. The same state again does nothing.
    void setState(int32_t newState);
    // 0 shows the in-game page, 1 the in-game menu and 2 the in-game help (both pause the game).
    // The same pausedness again does nothing.
    void setPaused(int32_t page);
    // Captures the input for the game unless `forState` is 1 or 3 or the game is paused; the
    // cursor is shown exactly when the game does not capture.
    void updateInputCapture(int32_t forState);
    // Makes `ball` (or none) the ball the cue addresses; in states 2 and 3 the camera then looks
    // at a ball in play.
    void setCueBall(JBall* ball);
    // Puts the cue tip's aim spot on the cue ball in states 2, 3, 7 and 8, and takes it off every
    // other ball.
    void setCueTipTexture();

    // ---- Options and key pages (game/menus/OptionsPage_win.cpp, KeyPage_win.cpp) ---------------
    // Binds "page_options_set" (its eleven selectors, filled with their fixed items, and "apply")
    // and "page_options_key" ("table0").
    void bindOptionsPages();
    // Any selector changed: "apply" is enabled.
    void onOptionChanged(JNode* selector);
    // Reads the settings into the selectors (the display modes and antialiasing levels the
    // adapter reports, post-processing as the viewport can, the sound output's volume); "apply"
    // stays disabled until a selector changes.
    void onShowOptions(JNode* page);
    // Stores the selections and re-applies what changed: the device reset (mode, antialiasing,
    // vertical sync) or created anew (texture detail), the sound output and the playlist (hardware
    // mixing, sample rate, music on or off), the music started, the output volume set and a sample
    // sound played.
    void onApplyOptions(JNode* button);
    // The key page: the first fourteen actions with their controls; a selected row starts a
    // capture that the frame's input ends (clearKeyCell, onKeyCaptured).
    void onShowKeyPage(JNode* page);
    void onKeyRowSelect(JNode* table);
    // The help page (game/menus/HelpPage_win.cpp): its lines name the keys bound when it shows.
    void bindHelpPage();
    void onShowHelpPage(JNode* page);
    // One record per item of "mode", in the same order. The selectors, "apply" and the key table
    // are device members (CWorldDevice).
    std::vector<CDisplayModeRecord> displayModes;
    // The item of "mode" the page showed (-1: none): applying it leaves the full-screen mode as the
    // settings have it, also when the item stands for the size in use.
    int32_t shownDisplayMode = -1;
    // ---- Multiplayer pages (game/menus/MultiplayerPages_win.cpp) --------------------------------
    // Binds "page_multiplayer_set" (its "name" gets the default session name), the host and join
    // pages and the "leave" of "popup_net_wait" to the session's operations.
    void bindMultiplayerPages();
    void onCloseNetworkSession(JNode* sender);
    void onShowHostPage(JNode* page);
    void onShowJoinPage(JNode* page);
    void onLobbyPageHidden(JNode* page);
    void onRefreshSessions(JNode* button);
    // ---- Host lobby: the hosted session lives on while the host sets up its match ----------------
    // The host's own game settings and player pages hidden: the lobby leave is scheduled as for
    // the host page (it is carried out only when none of the three pages is shown by then).
    void onHostMatchPageHidden(JNode* page);
    // "common_game_players" shown outside a hosted session: its line of who left a lobby is emptied.
    void onShowMatchPlayers(JNode* page);
    // Whether the host page, "common_game_settings" or "common_game_players" is shown.
    bool hostLobbyShown() const;

    // ---- Device half (game/world; empty on the host) -----------------------------------------
    // Builds the world's scene, sky, cameras, materials, cue, menus and aiming aids, and enters
    // state 1; a resource it cannot open raises the resource system's error.
    void initialise();
    // Tears the world down (game, sounds, scene, menus, network session) and unregisters it;
    // then empties the resource caches and releases the input devices. (Not named release: that
    // is the reference count's.)
    void tearDown();
    // Replaces the cue by the scene `name` of folder "Models".
    void loadCueModel(const std::string& name);

    // The menus (game/menus): the player profiles, the user interface "all.ui" hung under the world,
    // every page's bindings, the start menu current, the first game settings and the first room.
    // A page or control the description lacks, or has of another class, raises the lookup error
    // naming it.
    void setupMenus();
    // The camera's default view (behind the cue).
    void applyDefaultCamera();

    // ---- Room, table and sky loading (game/world/WorldRoom_win.cpp) ---------------------------
    // Loads the room of the "room_type" selection (item i: "room_<i+1>.scn" of folder "Models")
    // and then the table of the "table_type" selection (the chosen game type's table, or
    // "stol_pool", with the style "_gotik", "" or "_sovr"); a group without a selection keeps what
    // is loaded. Hides the wait indicator and clears pendingRoomLoad.
    void loadRoom();
    // Replaces the room by a copy of the scene `roomScene` (folder "Models"), dressed as its
    // description asks: the sky's weather, sun angle, sky turn and sun flare, the particle systems
    // of its "ps <file>" placeholders, the water effect on "WaterMtl"; measures its canopy "naves"
    // and moves its lights onto the scene group. A scene that cannot be opened raises the resource
    // search's error with the current room left in place.
    void loadSky(const std::string& roomScene);
    // Replaces the table by the scene `tableScene` (folder "Models"; the cached scene itself) and
    // measures it (setTableScene); the room is lifted to the table's lower bound, and the canopy's
    // world box with it. A scene that cannot be opened raises with the current table left in place.
    void loadTableModels(const std::string& tableScene);
    // The table scene's name for a game type's table (or "stol_pool" without a game type) and a
    // "table_type" item (0 "_gotik", 1 none, 2 "_sovr"); empty for another item.
    static std::string tableSceneName(const JGame* game, int32_t style);
    // -------------------------------------------------------------------------------------------

    // ---- Drawing: the world's render and its on-screen texts (game/pool/WorldDrawing.cpp) ------
    // The engine's render of the root: the children (viewports, sky, scene, user interface), then,
    // with debugStats, the frame-time line at (0, 0) and the render statistics line at (0, 20);
    // after printing them every statistics counter starts again from 0, so that each frame's line
    // shows that frame. Without debugStats the counters are left alone.
    void render(bool soundFlag, IRenderContext* context) override;
    // Draws the zero-terminated `text` with the world's font, its top-left corner at pixel (x, y),
    // unclipped, in `colour` (ARGB); through the installed effects (nothing without them).
    void drawText(int32_t x, int32_t y, uint32_t colour, const char* text);
    // The colour of the statistics lines: translucent magenta.
    static constexpr uint32_t kStatsTextColour = 0x80FF00FF;

    // ---- Menus: the pages' handlers and what the set-up keeps (game/menus) --------------------
    // The set-up binds the families of pages at their steps: the game settings page here; the
    // saved-game, player, multiplayer, options and key pages through the binders of their blocks
    // below.
    void bindGameSettingsPage();
    // Start and in-game menus. onQuit: back to the start menu while paused, else the settings are
    // written and the program asked to end (exit code 0). onIngameQuit: asks "popup_query_quit"
    // while the game can go on ("resumegame" enabled), else acts as onQuit.
    void onResumeGame(JNode* button);
    void onQuit(JNode* sender);
    void onIngameQuit(JNode* button);
    // Ends the match: unpaused, the network session closed, state 1, the start menu's empty page
    // current and "resumegame" enabled.
    void returnToStartMenu();
    // Drops the controls kept below (tearDown, before the user interface goes).
    void releaseMenuControls();
    // The in-game menu after the other player left: "resumegame" disabled, the game paused.
    void showIngameMenu();
    // Game settings page: the camera's default view on show; the chosen game type becomes
    // pendingGame (a change of table schedules a room reload); the chosen cue texture goes on the
    // cue's "KiyMtl"; a table or room change shows "wait" and reloads four frames later.
    void onShowGameSettings(JNode* page);
    void onGameTypeChanged(JNode* group);
    void onCueTypeChanged(JNode* group);
    void scheduleRoomReload(JNode* sender);

    // In-game menu buttons, the start menu's "wait" indicator and the game settings' choices.
    JPtr<UI::JButton> resumeButton;
    JPtr<UI::JButton> saveGameButton;
    JPtr<JNode> waitNode;
    JPtr<UI::JRadioGroup> gameTypeGroup;
    JPtr<UI::JRadioGroup> cueTypeGroup;
    JPtr<UI::JRadioGroup> tableTypeGroup;
    JPtr<UI::JRadioGroup> roomTypeGroup;
    // The target actions' page "targetActions" and its node "targetAction_prevnext" (its text
    // sheet is the device's targetActionText).
    JPtr<UI::JUIObject> targetActions;
    JPtr<JNode> targetActionPrevNext;
    // The subtitle line: its page, the scene "game_subtitles.psd" (its text sheet is the device's
    // subtitleText) and the step from one line to the next (the path's height in world space).
    JPtr<UI::JUIObject> subtitleLine;
    JPtr<JScene> subtitleScene;
    CMatrix subtitleStep = CMatrix::identity();

    // ---- Outward effects --------------------------------------------------------------------
    // The installed interface (not owned), or one that does nothing.
    IWorldEffects& effects() const;
    void setEffects(IWorldEffects* effects) { m_effects = effects; }
    // The messages to the other computer: the installed senders (not owned), or ones that send
    // nothing.
    IWorldSenders& senders() const;
    void setSenders(IWorldSenders* senders) { m_senders = senders; }
    // Shows the commentary of key "comm_" + key with the arguments substituted; the key "foul"
    // (in any case) also plays the sound event "Foul" with volume 1.5; the key joins shotMessageKeys.
    void showMessage(const std::string& key, const std::vector<std::string>& arguments);
    // showMessage(key, the name of the player who made the last shot, strikerIndex); an index
    // outside the player list is std::out_of_range. The rules use "foul", "lost" and "won".
    void showFoulMessage(const std::string& key);

    // ---- Table ------------------------------------------------------------------------------
    // Uses `table` (a loaded table scene, not copied) as the current table: clears the physics
    // world's built flag, measures the table and its cloth and registers the pockets "luza_1" to
    // "luza_16" with ids 0 to 15 (the pocket registry is emptied first).
    void setTableScene(JScene* table);
    // The world position of the table's node "mark_" + name ("front", "center", "back"); the
    // origin when the table or the node is missing.
    CVector3f getMarkPosition(const std::string& name) const;
    // How a ball stands at a point of the table (tableStandRefusal).
    enum class BallStand : uint8_t {
        // Put there by a hand or the rules: on flat cloth (six vertical rays around the point meet
        // it facing up) and clear of the cushions and the wood by a thousandth of its radius.
        Placed,
        // Left there at rest by a shot: lying on the cloth as the stepping counts it (its height
        // within kOnClothBand of its radius), touching the cloth (its sphere, lowered by
        // kRestingContact, meets it: at a pocket's mouth it may hang over the hole's edge as far
        // as that lets it), and inside the cushions and the wood no deeper than kRestingContact.
        Resting,
    };
    // Why a ball centred at `point` (table coordinates) cannot stand there as `stand` says, or
    // null when it can. A test, not a search; other balls are not considered. Without a physics
    // world or a cloth, no ball stands anywhere.
    const char* tableStandRefusal(const CVector3f& point, BallStand stand);
    // Whether a ball may be put at `point` (tableStandRefusal, BallStand::Placed).
    bool findFreeBallPosition(const CVector3f& point) { return !tableStandRefusal(point, BallStand::Placed); }

    // ---- Physics world ----------------------------------------------------------------------
    // Prepares the physics world for a shot: rebuilt when forced, when none exists or when the
    // table's collisions were not built yet (the first build reads the table's triangles, later
    // ones the serialised copy), else only the contact state is switched; then every ball in play
    // gets its body, frozen at rest at its node. mute selects the quiet contact state.
    void initPhysics(bool mute, bool forceRebuild);
    // Destroys the physics world and everything in it (nothing without one).
    void destroyPhysics();
    // Ball mass and radius (scene units) from the game type; drops the cached sphere collisions.
    void setBallShape(float mass, float radius);
    // Gives the ball a body when it has none and puts it, frozen and at rest, at its node.
    void createBallBody(JBall& ball);
    // Makes the bodies of the balls of the ball list afresh, in the list's order, frozen at rest at
    // their nodes. The solver visits bodies in the order they were made, so a trial shot that
    // starts from here does not depend on which balls earlier trials took out of play.
    void recreateBallBodies();
    // createBallBody on the one world (for balls that move).
    static void rebuildBallBody(JBall& ball);
    // Adds the triangles of `node` and, for groups, of its subtree to a tree collision, placed
    // relative to `reference` (null: world space) and scaled to physics units.
    void buildTableCollision(const NewtonCollision* tree, JNode* reference, JNode* node);

    // ---- Strike -----------------------------------------------------------------------------
    // What a strike gives the cue ball: velocity (scene units per second), angular velocity
    // (radians per second), and whether the cue slipped.
    struct CStrikeResult {
        CVector3f velocity;
        CVector3f angularVelocity;
        bool miscue = false;
    };
    // The cue ball's motion from a hit record: cue speed 10 x strength (at most 5), the tip offset
    // clamped to the unit disc, the cue mass of the game type and the ball's mass and radius.
    // Draws one number of the random sequence (the miscue chance grows from offsets of 0.55 to
    // 0.65 of the radius). Empty, drawing nothing, for a record with a non-finite value or without
    // a cue ball in play.
    std::optional<CStrikeResult> computeStrike(const CHitParams& hit) const;
    // Strikes with the aimed shot (`shot`): prepares the physics world (rebuilt in a network
    // session), copies the shot to the current game, plays the cue sound, sets the cue ball moving,
    // records the striker and starts the shot (state 4); the strike-allowed flag is cleared.
    // False, with nothing struck, when computeStrike refuses the record or there is no game.
    bool strike();
    // The local player's or computer player's strike: sent to the other computer, then struck.
    bool strikeAndSend();

    // ---- The computer player's shot search --------------------------------------------------
    // One slice of the search for the thinking player's shot. With `reset` the search only starts
    // over (the next slice is its first). The first slice places the cue ball when it is in hand,
    // builds the targets and every candidate and tries the weakest; each later slice tries one
    // candidate (one or two trial shots) or generates one band of random shots. The world calls it
    // until searchDone; bestShot then holds the shot to play, with the level's errors applied, or
    // no cue ball when there was nothing to strike (the strike then refuses it).
    void think(bool reset);
    // Tries `candidate` as a trial shot and keeps it when the rules value it above the best so
    // far; true when the search's deadline has passed.
    bool evaluateCandidate();
    // Prepares a hit record for a new turn: the first of the current game's cue balls, target
    // classes and target pockets (none for an empty set or without a game), the aiming yaw with a
    // small random offset (one draw), a pitch of one degree, no spin, strength 0.15.
    void checkPlayerBallState(CHitParams& record) const;
    // Measures the four cushion lines of the table (ray casts against the cushion collision from
    // the "front" mark at ball height); a direction without a hit gives no line.
    void computeCushionLines();
    // The computer player's choice of a place for the cue ball in hand, by the ball-in-hand mode:
    // the free spots of a grid scored by the paths they open to the targets and on to the pockets.
    // The ball stays where it is when no spot is free (the result is then false).
    bool placeCueBallInHand();
    // The spots the search considers for a ball-in-hand mode, at ball height in steps of one radius
    // (bounds included): mode 1 the cloth's box, mode 2 its part up to the "front" mark, mode 3 the
    // half disc of radius 0.292 on the head side of the "front" mark.
    std::vector<CVector3f> placementGrid(int32_t mode) const;

    // What the search keeps between its slices.
    struct CSearchProgress {
        enum Step : int32_t { kStart = -1, kRandom = 0, kEvaluate = 1 };
        int32_t step = kStart;
        // Ascending by strength; equal strengths keep the order they were generated in.
        std::multimap<float, CHitParams> candidates;
        std::multimap<float, CHitParams>::iterator next;
        // The game's cue balls when the search started, and the next one to search for.
        std::vector<JPtr<JBall>> cueBalls;
        size_t nextCueBall = 0;
        std::vector<CVector3f> targets;
        bool mirrorPass = false;
        int32_t band = 0;      // the random band last generated (0..5)
        float randomFloor = 0; // the weakest random shot's strength
    };

    JPtr<JPlayer> thinkingPlayer;
    bool searchDone = false;
    uint32_t searchDeadline = 0; // engine time, milliseconds
    CHitParams candidate;
    JPtr<JBall> searchCueBall;
    CHitParams bestShot;
    int32_t bestValue = 0;
    std::vector<CTableLine> cushionLines;
    CSearchProgress search;

    // ---- Network between sub-steps ----------------------------------------------------------
    // Applies the messages that arrived from the other computer; the shot's stepping calls it
    // between sub-steps in real play. Nothing until the network layer installs networkDrain
    // (JNMsg::createQueue: the striker's simulation sync, then the incoming queue). A strike never
    // applies here: one received while a shot runs is refused (the other computer's sync of the
    // new turn always comes first), so the physics world is not rebuilt under the running steps.
    void drainNetwork()
    {
        if (networkDrain)
            networkDrain();
    }
    std::function<void()> networkDrain;

    // ---- Contact effects --------------------------------------------------------------------
    // Creates the ball-rail and ball-ball contact effects (replacing any made before).
    void createContactEffects();
    // Appends a material pair to the contact registry; unless muted, installs its live callbacks.
    void setContactEffect(JContactEffect* effect, int group0, int group1);
    // Empties the contact registry and clears muted.
    void releaseContactEffects();
    // The quiet state (contacts only counted) and back to the live state.
    void pushMaterialState();
    void popMaterialState();

    // ---- The match --------------------------------------------------------------------------
    JPtr<JScene> table;
    CBoundingBoxf tableBox{{-1, -1, -1}, {1, 1, 1}};
    CBoundingBoxf clothBox{{-1, -1, -1}, {1, 1, 1}};
    // The group under which every ball node hangs; it shares the table's transform.
    JPtr<JGroup> ballGroup;
    // The balls on the table (the world's ball list).
    std::vector<JPtr<JBall>> balls;
    // The shot being aimed.
    CShotCandidate shot;
    // 0 none; 1 anywhere on the cloth; 2 between the head end and the "front" mark; 3 in the
    // half-disc of radius 0.292 on the head side of the "front" mark.
    int32_t ballInHandMode = 0;
    // Set by the rules when a player at this machine may strike, cleared when the shot starts,
    // restored by a saved game.
    bool strikeAllowed = false;
    // The rule actions offered to the player, and the one shown.
    std::vector<std::string> specialActions;
    int32_t specialActionIndex = 0;
    // Set when the rules rack a new set of balls; the world reads and clears it.
    bool newRackFlag = false;
    // The index of the player who made the current shot.
    int32_t strikerIndex = 0;
    // The world's state (WorldState).
    int32_t state = kStateNotInitialised;
    // True while the in-game menu or help page is shown.
    bool paused = false;
    // Cue length and cue mass (the strike parameter) of the game type.
    float cueLength = 1.55f;
    float cueMass = 0.5f;

    // ---- Scene ------------------------------------------------------------------------------
    // The main camera and the group that holds it and the sky camera.
    JPtr<JCamera> camera;
    JPtr<JGroup> cameraGroup;
    // The current room and its canopy node "naves"; aiming aids, cameras, cue and table hang
    // under aidsGroup.
    JPtr<JScene> room;
    JPtr<JGroup> aidsGroup;
    JPtr<JNode> canopy;
    CBoundingBoxf canopyWorldBox{{-1, -1, -1}, {1, 1, 1}};
    CBoundingBoxf canopyBox{{-1, -1, -1}, {1, 1, 1}};
    // The cue model and the four aiming aids.
    JPtr<JScene> cue;
    JPtr<JNode> ballMover;
    JPtr<JNode> centerPointer;
    JPtr<JNode> goalArrow;
    JPtr<JNode> goalArrow2;
    // Engine frame number at which the update reloads the room; -1 for none (scheduleRoomReload).
    int32_t pendingRoomLoad = -1;
    // The game type chosen on the game settings page.
    JPtr<JGame> pendingGame;
    // The saved games by slot: name and date text.
    struct CSavedGameEntry {
        std::string name;
        std::string date;
    };
    std::map<int32_t, CSavedGameEntry> savedGames;

    // ---- Camera -----------------------------------------------------------------------------
    // 0 behind the cue, 1 top view, 2 free look; a local turn turns 2 into 0.
    int32_t cameraMode = 0;
    CMatrix cameraOrientation = CMatrix::identity();
    float zoom = 1.0f;
    CVector3f cameraTarget;
    // The yaw the camera looks along (radians); new turns aim from it.
    float cameraYaw = 0;
    float cameraPitch = 0;
    float lookYaw = 0;
    float lookPitch = 0;
    float savedZoom = 1.0f;
    // The computer player's cue animation.
    float aiPullBack = 0;
    int32_t aiAimDelay = 0x3FFFFFFF;
    // Aim traces shown (key T).
    bool aimTraces = false;

    // ---- Cue, camera and aiming (the frame steps of game/pool/WorldFrameSteps.cpp) ------------
    // (The special-action line and ball in hand of the aiming state: see "Targets, markers and
    // ball in hand".)
    // The look-around offsets at rest: yaw 0, pitch -0.13.
    void resetLookAround();
    // The texture matrix of the cue tip's aim spot: the cue placement writes where the tip will
    // hit the cue ball (the device half projects the spot with it); null on the host until set.
    JPtr<JValue<CMatrix>> cueTipAimMatrix;
    // The near plane's clipping buffers, kept between frames.
    CNearPlaneFinder nearPlaneFinder;

    // ---- Settings (the Game section of the settings file) ------------------------------------
    bool debugStats = false;
    bool invertY = false;
    float musicVolume = 0.5f; // 0..1
    bool postProcessing = true;
    float sensitivity = 0.5f; // 0..1
    // -1..1; negative: the player never chose one (the output device's volume is taken).
    float volume = -1.0f;
    // The sound output's volume (hundredths of a decibel) found when the sound events loaded;
    // release puts it back.
    int32_t savedOutputVolume = 0;

    // ---- Network ----------------------------------------------------------------------------
    // The session's peer (null without a session): every message is sent through it.
    std::shared_ptr<INetPeer> peer;
    // This machine's network player id (-1 without a session).
    std::atomic<int32_t> localPlayerId{-1};
    // Whether this computer hosts the session (true without one).
    bool sessionHost = true;
    // Whether this computer judges the current shot (always without a session).
    bool striker = true;
    // Called when the host's match start has built the player list, before the world's state is
    // set: the session closes its waiting page and starts the game with the host's settings.
    std::function<void()> onNetworkGameStart;
    // Called when the host's match start names none of this computer's players (its match began
    // as this computer joined): the session leaves, and the join ends as one that failed.
    std::function<void()> onLeftOutOfMatch;
    // Called as the world leaves the state of a running shot (4), before the new state's actions
    // run: the balls stand as the shot left them, as on the other machine.
    std::function<void()> onShotEnd;

    // ---- Physics state ----------------------------------------------------------------------
    struct CCollisionStream {
        std::vector<uint8_t> bytes;
        size_t readPosition = 0;
    };
    struct CContactPair {
        int group0;
        int group1;
        JContactEffect* effect; // owned by the world
    };
    NewtonWorld* newtonWorld = nullptr;
    float ballMass = 0;   // scene units
    float ballRadius = 0; // scene units
    NewtonCollision* ballSphere = nullptr;
    NewtonCollision* placementSphere = nullptr; // findFreeBallPosition's
    int ballMaterial = 0;
    int tableMaterials[kTablePartCount] = {0, 0, 0};
    NewtonCollision* tableCollisions[kTablePartCount] = {nullptr, nullptr, nullptr};
    CCollisionStream collisionStream;
    bool tableBuilt = false;
    // Counts the physics worlds created (a rebuild during a shot's stepping stops it).
    int32_t physicsBuildCount = 0;
    int32_t physicsStepCount = 0;
    // The computer player's table geometry is ready (cleared whenever the ball shape changes).
    bool cushionLinesReady = false;

    // ---- Contact effects --------------------------------------------------------------------
    JPtr<JContactEffect> ballBallContact;
    JPtr<JContactEffect> ballRailContact;
    std::vector<CContactPair> contactPairs;
    bool contactsMuted = false;
    int32_t contactCount = 0;

    // ---- Player pages (game/menus/PlayerPages_win.cpp) ----------------------------------------
    // Binds the two player pages ("common_game_players", then "page_multiplayer_join"), the
    // profile pop-up "popup_player_edit" and "yes" of "popup_query_delete_player"; a missing or
    // mistyped control raises the lookup error that names it.
    void bindPlayerPages();
    // Prepares the player page being shown: the match is emptied, the page's tables and buttons
    // are kept ("table0" with 2 columns lists the computer players, with another count the
    // sessions to join) and the tables are filled.
    void setupPlayerSelectPage(JNode* page);
    // Refills the computer, profile and match tables from the players not in the match and the
    // match's players, with no row selected, and enables "play", "add" and "remove" for the
    // pending game's player limits. Nothing before a player page was shown.
    void refreshPlayerTables(JNode* sender = nullptr);
    // Keeps at most one of the computer and profile tables selected.
    void onPlayerTableSelect(JNode* table);
    // Appends the selected profile (else the selected computer player) to the match while it has
    // room for the pending game; nothing without a pending game.
    void onAddPlayer(JNode* sender);
    void onRemovePlayer(JNode* sender);
    // A joining computer asks to join the chosen session; otherwise the match's players are put in
    // random order, the pending game starts, a host sends the start to the other computers, and a
    // turn begins (state 2).
    void onPlay(JNode* button);
    // Asks "popup_query_delete_player" about the selected profile; its "yes" deletes it and
    // rewrites the profile file.
    void onDeleteProfile(JNode* button);
    void onConfirmDeleteProfile(JNode* button);
    // The profile pop-up: "ok" is enabled exactly when the typed name without its trailing blanks
    // is not empty and no profile has it (whatever its case); "ok" stores that profile and
    // rewrites the profile file.
    void onShowPlayerEdit(JNode* page);
    void checkPlayerName(JNode* sender);
    void onCreateProfile(JNode* button);

    // The tables and buttons of the player page shown last and the pop-up's name line and "ok"
    // (device types; bindPlayerPages makes the holder).
    std::shared_ptr<CPlayerPageControls> playerPage;
    // What each row of the computer table, of the profile table and of the match table shows.
    std::vector<JPtr<JAIPlayer>> computerRows;
    std::vector<std::pair<std::string, JPtr<JPlayer>>> profileRows;
    std::vector<JPtr<JPlayer>> matchRows;
    // ---- Saved-game pages (game/menus/SavedGamePages_win.cpp) ----------------------------------
    // Binds "page_loadgame", "page_ingame_savegame", "popup_savename_edit" and "yes" of
    // "popup_query_delete_save"; a missing or mistyped control raises the lookup error naming it.
    void bindSavedGamePages();
    // Keep "table0" and "delete" of the page shown, then refresh the table.
    void onShowLoadPage(JNode* page);
    void onShowSavePage(JNode* page);
    // One row per saved game in slot order (date text, a blank, the name); no row selected, and
    // "delete", "replace" and "play" disabled.
    void refreshSavedGameTable();
    // "delete", "replace" and "play" are enabled exactly when a row is selected.
    void onSavedGameSelect(JNode* table);
    // Loads the selected row's slot; a loaded match begins a turn (state 2).
    void onLoadSelected(JNode* sender);
    // The name pop-up for a new slot (empty name) / for the selected row's slot (its name).
    void onNewSave(JNode* button);
    void onReplaceSave(JNode* sender);
    void onShowSaveNameEdit(JNode* page);
    // "ok" is enabled exactly when the name without its trailing blanks is not empty.
    void checkSaveName(JNode* sender);
    // Saves into the target slot (a new slot: the highest plus one, 1 for the first) under the name
    // as typed; on success the in-game menu is shown. A failed save leaves savedGames as it was.
    void onConfirmSave(JNode* button);
    // Deletes the selected row's slot file; the entry goes only when the file is gone (a file that
    // no longer exists counts as gone), then the table is refreshed.
    void onConfirmDeleteSave(JNode* button);

    // The table, buttons and name line of the pages (device types; bindSavedGamePages makes the
    // holder).
    std::shared_ptr<CSavedGamePageControls> savedGamePage;
    // Row of the table to slot number.
    std::vector<int32_t> savedGameRows;
    // The slot the name pop-up saves into; -1 for a new slot.
    int32_t saveTargetSlot = -1;
    // ---- Targets, markers and ball in hand ----------------------------------------------------
    // (game/pool/WorldTargets.cpp: updateMarkers, pickTargets, setTargetPocket;
    // game/pool/WorldBallInHand.cpp: applyBallInHandAndSpecialActions.)
    // The aiming state's special-action line and ball in hand, between the held actions B and E
    // and the cue offset: the offered rule actions are shown (Tab steps through them, Enter
    // performs one through the current game, restarting the turn on the striking peer); a cue ball
    // in hand is kept within the mode's limits of the "front" mark, follows the mouse while M is
    // held (only to points findFreeBallPosition accepts), and floats above the cloth while it
    // overlaps another ball, which clears the frame's aiming flag.
    void applyBallInHandAndSpecialActions(CUpdateFrame& frame);
    // Whether the ball in hand may stand at `point` (table coordinates, as updateBody takes it)
    // as the player's hand puts it there: at the height of its radius, on flat cloth clear of the
    // cushions and the wood (findFreeBallPosition), within the area the ball-in-hand mode allows
    // (ballInHandLimit would not move it) and clear of every other ball (isPositionFree). Null
    // when it may; else what it breaks, for the log. The other computer's placements are taken
    // only where this allows them.
    const char* ballInHandRefusal(const JBall& ball, const CVector3f& point);
    // Calls `pocket` (or none) and restarts the marker pulse at a random whole period.
    void setTargetPocket(JPocket* pocket);
    // pulseStartTime := engine time - (a random 0..63) x 3000 ms: the pulse starts afresh, the
    // goal arrow at a random one of the target balls.
    void restartMarkerPulse();
    // The balls of the target class in play, in list order, that the goal arrow cycles through
    // (kept between frames so the frame allocates nothing).
    std::vector<JBall*> goalArrowBalls;
    // ---- Commentary lines and sound events ----------------------------------------------------
    // The commentary's template is the subtitle line the menu set-up keeps (subtitleLine,
    // subtitleScene, subtitleStep; targetActions decides where the stack starts: hidden, one step
    // lower). Its text sheet, the queue of lines and the sound event lists are the device half's
    // (game/world/Commentary_win.cpp, game/world/SoundEvents_win.cpp).
    // showMessage with the arguments given directly (texts).
    template <class... Args>
    void showMessageKey(const std::string& key, const Args&... arguments)
    {
        showMessage(key, std::vector<std::string>{std::string(arguments)...});
    }
    // The sound list of event `name` (case-insensitive), created empty when there is none; it
    // stays valid while the world lives (device half).
    std::vector<JPtr<JMappedSoundData>>& findNamed(const std::string& name);

    // ---- Commentary keys of the running shot ---------------------------------------------------
    // The keys showMessage showed since the last shot started (entering state 4 empties the list):
    // the judgement of the shot once it has ended, for the debug trace.
    std::vector<std::string> shotMessageKeys;

    // ---- Device half -------------------------------------------------------------------------
    // The members of device types (viewport, sky, sun, environment map, Fresnel texture, scene
    // group, materials, cue tip map, font, network session objects), made by initialise in the
    // game/world library; none on the host. Its owner sets the deleter.
    std::unique_ptr<CWorldDevice, CWorldDeviceDelete> device;

private:
    IWorldEffects* m_effects = nullptr;
    IWorldSenders* m_senders = nullptr;
};

} // namespace Tk3D
