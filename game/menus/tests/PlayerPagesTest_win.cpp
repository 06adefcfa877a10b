// The player pages bound to a world: two player pages, the profile pop-up and the delete
// question made of real controls, driven through the events they raise; the match, the profiles
// and "players.txt" checked after each step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/TypedCharacters.h"
#include "engine/core/Random.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/VScroller.h"
#include "game/menus/PlayerPages_win.h"
#include "game/net/Session_win.h"
#include "game/pool/Game.h"
#include "game/pool/tests/FakePeer.h"
#include "game/pool/tests/PoolFixture.h"
#include "tests/support/ErrorText.h"

namespace Tk3D::Testing {
namespace {

using UI::JButton;
using UI::JScrollTable;
using UI::JUIObject;

// Builds the pages by hand under a fresh UI root, binds the world to them and then plays the user
// by raising the controls' events. The tests read the results from three places that must agree:
// the player list of the match, the cells of the tables and the profile file in the storage
// folder. The match, the computer players, the world and the typed characters are shared by the
// whole process, so SetUp and TearDown both put parts of them back.
class PlayerPagesTest : public CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        UI::JUIRoot::reset(true);
        typedCharacters().clear();
        CStructuredDataText empty;
        empty.open("", 0);
        root = UI::JUIRoot::create(empty);

        // The two pages differ in "table0": two columns for a computer player's name and level
        // here, three for the sessions of the join page.
        common = playerPage("common_game_players", 2);
        join = playerPage("page_multiplayer_join", 3);
        edit = page("popup_player_edit");
        nameLine = makeJ<UI::JInputLine>();
        nameLine->maxLength = 20;
        // The name tests read this button's enabled state to see whether the typed name was
        // accepted.
        nameLine->okButton = control<JButton>(edit, "ok");
        attach(edit, nameLine, "name");
        JPtr<JUIObject> question = page("popup_query_delete_player");
        // Hidden from the start, so that the delete test can tell whether the question was opened.
        question->setVisible(false);
        yes = control<JButton>(question, "yes");
        // The statistics page the game start shows.
        control<JScrollTable>(page("page_stats_9ball"), "curPlayer");

        // The levels are stored from 0 and shown from 1, so 0 and 3 must appear as "1" and "4".
        // The order matters too: computers[0] is Cleo and computers[1] is Dora.
        for (auto [name, level] : {std::pair{"Cleo", 0}, std::pair{"Dora", 3}}) {
            auto ai = makeJ<JAIPlayer>(name);
            ai->level = level;
            JAIPlayer::registerAIPlayer(ai);
            computers.push_back(ai);
        }
        // The mixed case is deliberate: a plain byte comparison would put "Bert" before "anna",
        // while the tables and the file are expected to list "anna" first.
        for (const char* name : {"anna", "Bert"})
            makeJ<JLocalPlayer>(name)->storeProfile();

        // Binding comes last because it looks the controls up by name and throws when one is
        // absent.
        world().bindPlayerPages();
    }
    void TearDown() override
    {
        // The world and the computer player list outlive the test, so whatever points at this
        // test's pages, peers and players is dropped before the base class tears down.
        getAIPlayerList().clear();
        world().playerPage = nullptr;
        world().peer = nullptr;
        root = nullptr;
        UI::JUIRoot::reset(true);
        typedCharacters().clear();
        CPoolFixture::TearDown();
    }

    JPtr<JUIObject> page(const std::string& name)
    {
        JPtr<JUIObject> made = makeJ<JUIObject>();
        attach(root, made, name);
        return made;
    }
    // The name is set before the node is registered, since the parent's controls are found by
    // name. A parent that is no JUIObject is passed on as null by the cast.
    void attach(JGroup* parent, JNode* node, const std::string& name)
    {
        node->setName(name);
        parent->addChild(node);
        UI::registerControl(dynamic_cast<JUIObject*>(parent), node);
    }
    template <class T>
    JPtr<T> control(JUIObject* parent, const std::string& name)
    {
        JPtr<T> made = makeJ<T>();
        attach(parent, made, name);
        return made;
    }
    // A player page with its seven controls; "table0" with `table0Columns` columns (none for 0).
    JPtr<JUIObject> playerPage(const std::string& name, int32_t table0Columns)
    {
        JPtr<JUIObject> made = page(name);
        for (const char* button : {"play", "add", "delete", "remove"})
            control<JButton>(made, button);
        // In order: computer players or sessions, profiles, and the match with a name and a kind
        // per player. A count of 0 leaves the table out altogether instead of making an empty one.
        const int32_t columns[] = {table0Columns, 1, 2};
        for (int i = 0; i < 3; ++i)
            if (columns[i] > 0)
                control<JScrollTable>(made, "table" + std::to_string(i))->columns = columns[i];
        return made;
    }
    template <class T>
    static JPtr<T> named(JUIObject* from, const std::string& name)
    {
        JPtr<T> found;
        from->getNamedControl(name, found);
        return found;
    }
    // Holds the controls of the page shown last. It dereferences the world's pointer unchecked, so
    // show a page first, by fireOnShow or setupPlayerSelectPage.
    CPlayerPageControls& shown() { return *world().playerPage; }

    // The pending game, of `min` to `max` players, on the test table.
    void pendGame(int32_t min, int32_t max)
    {
        useTestTable();
        JPtr<JGame> game = makeJ<CRecordingGame>("9ball", recorder);
        game->minPlayers = min;
        game->maxPlayers = max;
        // The game is only pending here; it becomes the current game when the play button starts
        // it.
        world().pendingGame = game;
    }

    static std::vector<std::string> column(const JScrollTable& table, int32_t c)
    {
        std::vector<std::string> texts;
        for (int32_t r = 0; r < table.rowCount(); ++r)
            texts.push_back(table.cellText(r, c));
        return texts;
    }
    static std::vector<std::string> matchNames()
    {
        std::vector<std::string> names;
        for (const JPtr<JPlayer>& player : JPlayer::getPlayers())
            names.push_back(player->getName());
        return names;
    }
    // Selects a row as a click does and reports the change.
    static void select(JScrollTable& table, int32_t row)
    {
        // The row is set before the event is raised, so the handlers already see the new
        // selection.
        table.setSelectedRow(row);
        table.onChangeSelected.raise(&table);
    }
    // Raises the event without asking whether the button is enabled, so a test can also reach a
    // handler behind a disabled button.
    static void click(JButton& button) { button.onClick.raise(&button); }
    // Acts on the row already selected, so call select() first.
    static void clickSelected(JScrollTable& table) { table.onClickSelected.raise(&table); }
    std::string playersFileText() const
    {
        // Binary mode keeps the "\r\n" line ends visible to the comparisons. A file that does not
        // exist reads as an empty string.
        std::ifstream in(storageFolder + "/players.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Types into the name line, as its frame does.
    void type(const std::string& text)
    {
        typedCharacters() = text;
        nameLine->update();
        // Without this the next update() of the line could take the same characters again.
        typedCharacters().clear();
    }

    JPtr<UI::JUIRoot> root;
    JPtr<JUIObject> common, join, edit;
    JPtr<UI::JInputLine> nameLine;
    JPtr<JButton> yes;
    std::vector<JPtr<JAIPlayer>> computers;
};

TEST_F(PlayerPagesTest, ShowingAPageKeepsItsControlsAndStartsAnEmptyMatch)
{
    // A player left over from before, so that the empty match below is the work of showing the
    // page.
    JPlayer::getPlayers() = {computers[0]};
    common->fireOnShow(common);
    EXPECT_TRUE(JPlayer::getPlayers().empty());
    EXPECT_EQ(shown().computerTable, named<JScrollTable>(common, "table0"));
    EXPECT_EQ(shown().sessionTable, nullptr);
    EXPECT_EQ(shown().matchTable, named<JScrollTable>(common, "table2"));
    EXPECT_EQ(column(*shown().computerTable, 0), (std::vector<std::string>{"Cleo", "Dora"}));
    EXPECT_EQ(column(*shown().computerTable, 1), (std::vector<std::string>{"1", "4"})) << "levels from 1";
    EXPECT_EQ(column(*shown().profileTable, 0), (std::vector<std::string>{"anna", "Bert"}));

    // The join page lists sessions in "table0": no computer players there.
    world().setupPlayerSelectPage(join);
    EXPECT_EQ(shown().sessionTable, named<JScrollTable>(join, "table0"));
    EXPECT_EQ(shown().computerTable, nullptr);
    EXPECT_EQ(shown().playButton, named<JButton>(join, "play"));
    // Both pages call their first table "table0", but only the one listing computer players gets a
    // handler that adds the clicked row. Showing the join page leaves the first page's handler in
    // place.
    EXPECT_FALSE(named<JScrollTable>(common, "table0")->onClickSelected.empty());
    EXPECT_TRUE(named<JScrollTable>(join, "table0")->onClickSelected.empty()) << "no computer players to add";
}

TEST_F(PlayerPagesTest, AHostedSessionsRemotePlayersStayWhenThePlayerPageShows)
{
    // Each case starts with a computer player and this remote one. The computer player goes every
    // time; the remote one stays only if there is a peer, this machine is the host and the page is
    // not the join page.
    const JPtr<JPlayer> remote = makeJ<JRemotePlayer>("Ann", 7);
    auto peer = std::make_shared<CFakePeer>();
    struct CCase {
        const char* what;
        bool withPeer;
        bool host;
        bool joinPage;
        size_t playersLeft;
    };
    const CCase cases[] = {{"hosting", true, true, false, 1},
                           {"no session", false, true, false, 0},
                           {"joining", true, false, false, 0},
                           {"the join page while a hosted session ends", true, true, true, 0}};
    for (const CCase& c : cases) {
        world().peer = c.withPeer ? peer : nullptr;
        world().sessionHost = c.host;
        JPlayer::getPlayers() = {computers[0], remote};
        world().setupPlayerSelectPage(c.joinPage ? join.get() : common.get());
        // An ASSERT, because the next check reads the first element of the list.
        ASSERT_EQ(JPlayer::getPlayers().size(), c.playersLeft) << c.what;
        if (c.playersLeft) {
            EXPECT_EQ(JPlayer::getPlayers()[0], remote) << c.what;
        }
        EXPECT_EQ(column(*shown().matchTable, 0).size(), c.playersLeft) << c.what;
    }
    world().peer = nullptr;
    world().sessionHost = true;
}

TEST_F(PlayerPagesTest, APlayerPageWithoutAControlFailsWithItsName)
{
    // Takes the same name as the page made in SetUp, so that binding by name again is expected to
    // meet this one.
    JPtr<JUIObject> broken = playerPage("common_game_players", 2);
    // Only the entry for the lookup by name goes; the table itself is still a child of the page.
    broken->controls.erase("table2");
    EXPECT_EQ(errorOf<UI::exception>([&] { world().bindPlayerPages(); }), "No such control - \"table2\"");
    // Showing the page looks its controls up anew and so fails with the same text as binding did.
    EXPECT_EQ(errorOf<UI::exception>([&] { broken->fireOnShow(broken); }), "No such control - \"table2\"");

    // Without "table0" a page offers profiles only.
    JPtr<JUIObject> profilesOnly = playerPage("common_game_players", 0);
    world().bindPlayerPages();
    profilesOnly->fireOnShow(profilesOnly);
    EXPECT_EQ(shown().computerTable, nullptr);
    EXPECT_EQ(shown().sessionTable, nullptr);
    EXPECT_EQ(shown().profileTable->rowCount(), 2);
}

TEST_F(PlayerPagesTest, PlayersLeaveTheTablesWhenAddedAndComeBackWhenRemoved)
{
    // With limits of 2..2, play and add are never enabled together: play needs exactly two
    // players, and add fewer than two.
    pendGame(2, 2);
    common->fireOnShow(common);
    CPlayerPageControls& c = shown();
    EXPECT_FALSE(c.playButton->isEnabled());
    EXPECT_TRUE(c.addButton->isEnabled());
    EXPECT_FALSE(c.removeButton->isEnabled());

    // A click on the selected profile adds it.
    select(*c.profileTable, 0);
    clickSelected(*c.profileTable);
    EXPECT_EQ(matchNames(), std::vector<std::string>{"anna"});
    EXPECT_EQ(column(*c.profileTable, 0), std::vector<std::string>{"Bert"});
    EXPECT_EQ(column(*c.matchTable, 1), std::vector<std::string>{"ptype_local"});
    // The added row has left the table, so its selection must not pass to Bert, who now stands in
    // row 0.
    EXPECT_EQ(c.profileTable->selectedRow, -1);
    EXPECT_FALSE(c.playButton->isEnabled());
    EXPECT_TRUE(c.removeButton->isEnabled());

    // "add" takes the selected computer player.
    select(*c.computerTable, 1);
    click(*named<JButton>(common, "add"));
    EXPECT_EQ(matchNames(), (std::vector<std::string>{"anna", "Dora"}));
    EXPECT_EQ(column(*c.computerTable, 0), std::vector<std::string>{"Cleo"});
    EXPECT_EQ(column(*c.matchTable, 1), (std::vector<std::string>{"ptype_local", "ptype_ai"}));
    EXPECT_TRUE(c.playButton->isEnabled());
    EXPECT_FALSE(c.addButton->isEnabled());

    // The match is full.
    select(*c.computerTable, 0);
    // A click on a row does not go through the disabled add button, so the handler has to check
    // the maximum itself.
    clickSelected(*c.computerTable);
    EXPECT_EQ(matchNames(), (std::vector<std::string>{"anna", "Dora"}));

    // A click on the selected match row removes it; the others keep their order.
    select(*c.matchTable, 0);
    clickSelected(*c.matchTable);
    EXPECT_EQ(matchNames(), std::vector<std::string>{"Dora"});
    EXPECT_EQ(column(*c.profileTable, 0), (std::vector<std::string>{"anna", "Bert"}));
    // Dora has moved up to row 0 of the match, so row 0 is selected a second time.
    select(*c.matchTable, 0);
    click(*named<JButton>(common, "remove"));
    EXPECT_TRUE(JPlayer::getPlayers().empty());
    EXPECT_EQ(column(*c.computerTable, 0), (std::vector<std::string>{"Cleo", "Dora"}));
    EXPECT_FALSE(c.removeButton->isEnabled());
}

TEST_F(PlayerPagesTest, ASelectedRowOutlivesAChangeOfTheSessionBeforeAdd)
{
    // A player joining or leaving the hosted session, or the chosen session changing, rebuilds
    // the tables between the player's click on a row and "add".
    pendGame(2, 4);
    common->fireOnShow(common);
    CPlayerPageControls& c = shown();
    // Row 1 of the profiles is Bert. The rebuild below must keep him selected, or "add" would find
    // nothing to take.
    select(*c.profileTable, 1);
    world().refreshPlayerTables();
    EXPECT_EQ(c.profileTable->selectedRow, 1);
    click(*c.addButton);
    EXPECT_EQ(matchNames(), std::vector<std::string>{"Bert"});

    select(*c.computerTable, 1);
    // Goes straight into the match list, so the tables know nothing of it before the refresh. With
    // Bert and Ann in the match, Dora is the third of at most four and still fits.
    JPlayer::getPlayers().push_back(makeJ<JRemotePlayer>("Ann", 7)); // a joiner's player arrives
    world().refreshPlayerTables();
    click(*c.addButton);
    EXPECT_EQ(matchNames(), (std::vector<std::string>{"Bert", "Ann", "Dora"}));
    // An entry that left its table takes its selection with it.
    EXPECT_EQ(c.computerTable->selectedRow, -1);
    EXPECT_EQ(c.profileTable->selectedRow, -1);
}

// Players who join or leave the host's lobby rebuild "In the match" between the host's click on a
// row and "remove", or have changed the match before the table shows it: "remove" takes the player
// the selected row shows, wherever the match has it now, and no other.
TEST_F(PlayerPagesTest, RemoveTakesThePlayerTheSelectedRowShowsWhateverJoinedOrLeft)
{
    pendGame(2, 8);
    common->fireOnShow(common);
    CPlayerPageControls& c = shown();
    // A reference to the live match: the changes below act on it at once, while the table keeps
    // showing the old rows until a refresh.
    JPlayer::PlayerList& players = JPlayer::getPlayers();
    players = {makeJ<JRemotePlayer>("Ann", 7), makeJ<JRemotePlayer>("Bert", 8), makeJ<JRemotePlayer>("Cy", 9),
               makeJ<JRemotePlayer>("Dee", 10)};
    world().refreshPlayerTables();
    // Row 2 is Cy.
    select(*c.matchTable, 2);
    // Ann's machine leaves, and Eve's joins: the tables are rebuilt, Cy's row moves up and stays
    // selected.
    players.erase(players.begin());
    players.push_back(makeJ<JRemotePlayer>("Eve", 11));
    world().refreshPlayerTables();
    EXPECT_EQ(c.matchTable->selectedRow, 1);
    // Bert's machine leaves before the table shows it: "remove" takes Cy all the same.
    players.erase(players.begin());
    // The table still shows Bert, Cy, Dee, Eve with row 1 selected, but the list is now Cy, Dee,
    // Eve. Removing by row number would take Dee, so the row has to be tied to its player.
    click(*c.removeButton);
    EXPECT_EQ(matchNames(), (std::vector<std::string>{"Dee", "Eve"}));
    EXPECT_EQ(c.matchTable->selectedRow, -1);

    // The selected row's player has left before "remove": nobody is removed.
    select(*c.matchTable, 1);
    players.pop_back();
    click(*c.removeButton);
    EXPECT_EQ(matchNames(), std::vector<std::string>{"Dee"});
}

// "add" serves both tables, so a selection in one clears the other and leaves a single candidate.
// Both directions are checked.
TEST_F(PlayerPagesTest, OneSelectionAcrossTheComputerAndProfileTables)
{
    pendGame(2, 4);
    common->fireOnShow(common);
    CPlayerPageControls& c = shown();
    select(*c.computerTable, 1);
    select(*c.profileTable, 0);
    EXPECT_EQ(c.computerTable->selectedRow, -1);
    EXPECT_EQ(c.profileTable->selectedRow, 0);
    select(*c.computerTable, 0);
    EXPECT_EQ(c.profileTable->selectedRow, -1);
    EXPECT_EQ(c.computerTable->selectedRow, 0);
}

TEST_F(PlayerPagesTest, WithoutAPendingGameNoPlayerIsAdded)
{
    common->fireOnShow(common);
    CPlayerPageControls& c = shown();
    // Without a game there is no maximum to reach, so add stays enabled; it is the handler that
    // refuses the player, and the profile remains in its table.
    EXPECT_TRUE(c.addButton->isEnabled());
    EXPECT_FALSE(c.playButton->isEnabled());
    select(*c.profileTable, 0);
    click(*c.addButton);
    EXPECT_TRUE(JPlayer::getPlayers().empty());
    EXPECT_EQ(c.profileTable->rowCount(), 2);
}

TEST_F(PlayerPagesTest, TheJoinPagePlaysOnlyWithAChosenSession)
{
    pendGame(2, 2);
    world().setupPlayerSelectPage(join); // as the join page's own show handler does
    CPlayerPageControls& c = shown();
    select(*c.profileTable, 0);
    clickSelected(*c.profileTable);
    // The first profile has left the table, so Bert is now in row 0 and the same click adds him.
    // The match then has its two players, and only the session is lacking.
    select(*c.profileTable, 0);
    clickSelected(*c.profileTable);
    EXPECT_FALSE(c.playButton->isEnabled()) << "no session chosen";
    c.sessionTable->setCellText(0, 0, "session");
    // The change event of the session table is what makes the page work out its buttons again;
    // filling the cell alone raises nothing here.
    select(*c.sessionTable, 0);
    EXPECT_TRUE(c.playButton->isEnabled());
}

TEST_F(PlayerPagesTest, DeletingAProfileAsksThenRewritesThePlayersFile)
{
    common->fireOnShow(common);
    CPlayerPageControls& c = shown();
    click(*c.deleteButton);
    EXPECT_FALSE(yes->getParent()->isVisible()) << "nothing selected, nothing asked";

    // Row 1 is Bert, so only "anna" may remain in the profiles, the table and the file.
    select(*c.profileTable, 1);
    click(*c.deleteButton);
    EXPECT_TRUE(UI::isModalTop(yes->getParent()));
    click(*yes);
    EXPECT_EQ(JPlayer::getProfiles().size(), 1u);
    EXPECT_EQ(column(*c.profileTable, 0), std::vector<std::string>{"anna"});
    // One quoted name per line, each ended by "\r\n", the last one too.
    EXPECT_EQ(playersFileText(), "\"anna\"\r\n");
    EXPECT_EQ(data().forgotten, std::vector<std::string>{"players.txt"}) << "written through the game's data";
    for (const auto& entry : std::filesystem::directory_iterator(storageFolder))
        EXPECT_EQ(entry.path().filename(), "players.txt") << "no temporary file left";
}

TEST_F(PlayerPagesTest, NewProfileNamesDropTrailingBlanksAndMustBeNew)
{
    common->fireOnShow(common);
    // Shown through its event, as the pop-up would be, so that the ok button gets its state for an
    // empty name before anything is typed.
    edit->fireOnShow(edit);
    const JPtr<JButton> ok = named<JButton>(edit, "ok");
    EXPECT_FALSE(ok->isEnabled()) << "empty";

    struct Case {
        const char* typed;
        bool enabled;
    };
    for (const Case& c :
         {Case{"   ", false}, Case{"ANNA", false}, Case{"Anna ", false}, Case{"Cleo  ", true}, Case{"  Cleo", true}}) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        // Clears the text of the case before, since typed characters are added to what the line
        // holds.
        UI::writeStringValue(*nameLine->text, "");
        // A leading blank cannot be typed: the game sets such a text and checks it.
        if (c.typed[0] == ' ') {
            UI::writeStringValue(*nameLine->text, c.typed);
            world().checkPlayerName(nameLine);
        } else {
            type(c.typed);
        }
        // One more frame with nothing typed: the ok button must keep its state and not only have
        // it in the frame of the typing.
        nameLine->update();
        EXPECT_EQ(ok->isEnabled(), c.enabled);
    }

    // The last case left "  Cleo" in the line. The name is typed afresh with blanks at its end,
    // which must reach neither the table nor the file.
    UI::writeStringValue(*nameLine->text, "");
    type("Cleo  ");
    click(*ok);
    EXPECT_EQ(column(*shown().profileTable, 0), (std::vector<std::string>{"anna", "Bert", "Cleo"}));
    EXPECT_EQ(playersFileText(), "\"anna\"\r\n\"Bert\"\r\n\"Cleo\"\r\n");
}

TEST_F(PlayerPagesTest, PlayStartsTheMatchWithThePlayersShuffled)
{
    pendGame(2, 4);
    common->fireOnShow(common);
    JPlayer::PlayerList players = {JPlayer::getProfiles().at("anna"), computers[0], JPlayer::getProfiles().at("Bert")};
    JPlayer::getPlayers() = players;
    // The expected order comes from shuffling a copy with a fixed seed. The same seed is set again
    // before the click, so the game's shuffle must give the same order, provided that no other
    // random number is drawn before it.
    seedRandom(7);
    randomShuffle(players.begin(), players.end());
    seedRandom(7);

    click(*shown().playButton);
    EXPECT_EQ(JPlayer::getPlayers(), players);
    EXPECT_EQ(getCurrentGame(), world().pendingGame.get());
    // Which player begins depends on the shuffle, so the expected state is derived from it: a
    // computer player in front starts by thinking, a local one by aiming.
    const bool computerFirst = players[0] == computers[0];
    EXPECT_EQ(world().state, computerFirst ? kStateAIThinking : kStateAiming);
}

TEST_F(PlayerPagesTest, AHostSendsTheStartAndAJoiningComputerOnlyAsksToJoin)
{
    pendGame(2, 2);
    common->fireOnShow(common);
    auto peer = std::make_shared<CFakePeer>();
    world().peer = peer;
    world().sessionHost = true;
    // Both players are local, so the match begins with aiming whatever the shuffle gives.
    JPlayer::getPlayers() = {JPlayer::getProfiles().at("anna"), JPlayer::getProfiles().at("Bert")};
    // Set first, so that the check below sees the start of the match clear it.
    sessionState().acceptingPlayers = true;
    click(*shown().playButton);
    ASSERT_FALSE(peer->sentTypes().empty());
    EXPECT_EQ(peer->sentTypes().front(), 0) << "the game start first";
    EXPECT_EQ(world().state, kStateAiming);
    EXPECT_FALSE(sessionState().acceptingPlayers) << "the started match takes no more players";

    // Takes the world back to the menus without a current game, so that a start on the joining
    // side would show.
    world().state = kStateStartMenus;
    setCurrentGame(nullptr);
    // A new peer with nothing recorded, so that the host's messages do not count below.
    auto joining = std::make_shared<CFakePeer>();
    world().peer = joining;
    world().sessionHost = false;
    // A copy, not a reference, so that a shuffle of the joiner's own list would be noticed.
    const JPlayer::PlayerList before = JPlayer::getPlayers();
    click(*shown().playButton);
    EXPECT_TRUE(joining->sent().empty());
    EXPECT_EQ(JPlayer::getPlayers(), before);
    EXPECT_EQ(getCurrentGame(), nullptr);
    EXPECT_EQ(world().state, kStateStartMenus);
}

} // namespace
} // namespace Tk3D::Testing
