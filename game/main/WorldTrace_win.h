// A debug trace of the world for scripts that drive the program from outside, switched on by the
// environment variable POOL_TRACE (any non-empty value) read at start-up, off by default. Each
// presented frame whose summary differs from the last one writes one line to "Storage\trace.txt"
// (emptied at start-up, each line flushed at once):
//
//   trace frame=812 state=1 paused=0 reload=-1 wait=0 game=9ball match=- players=Ann,Kim turn=Ann
//         resume=1 modal=popup_player_edit pages=common_game_players,startmenu_background,... held=0
//         cue=0.15 yaw=0.00 camera=0 inhand=0 score=Ann:0:0,Kim:0:1 shots=0
//
// frame: the engine clock's frame count (the one room reloads are scheduled by); state, paused:
// the world's; reload: the frame of the pending room reload (-1: none); wait: the wait indicator
// shown; game: the pending game type; match: the current game's type (- without one); players:
// the match's players in turn order; turn: the player in turn (- when none); resume: the in-game
// menu's "resumegame" enabled; modal: the topmost modal page (- without one); pages: the named
// pages shown (each with every ancestor visible), in name order; held: the held action's code in
// hexadecimal (0 none, 3 the left button, 4 S: the cue's pull); cue: the cue's offset behind the
// cue ball (the pull: 0.15 at rest, up to 0.5 drawn fully back); yaw: the cue's direction
// (radians); camera: the camera mode (0 behind the cue, 1 the top view, 2 free orbit); inhand:
// the ball-in-hand mode (0 none, 1 anywhere, 2 behind the head string, 3 near the front mark);
// score: the rows of the statistics page's score table, "name:column:..." each (nine-ball: wins,
// fouls in a row), the player in turn first (- without one); shots: the shots ended so far.
// Then the network fields, " active=1 net=host joined=0 session=Table_1234_-_Nine-ball listed=-
// notice=-": active: the program's window is in front (the input devices deliver only then); net:
// the session's side (host, join, - without a session); joined: 1 once a joiner's connection to
// the host is made (its waiting pop-up waits for the start), else 0; session: the name a host
// publishes; listed: the sessions the join page lists, '|' between them; notice: the words shown
// about a partner who has gone (the pop-up "popup_net_lost" or the note beside the in-game menu)
// while they show.
// Blanks in names show as '_'.
//
// The shots add two kinds of line, written in the frame the world enters or leaves state 4:
//
//   strike frame=900 n=1 by=here 0:1:0.0000,0.0286,0.6350 1:1:...
//   shot frame=1020 n=1 state=6 0:1:0.0000,0.0286,-0.6350 1:1:... inhand=0 offers=declarePushOut
//        comment=-
//
// by: the shot was struck at this machine (here) or on the other one (there), then every ball as
// it stood in the frame of the strike, "id:in play:x,y,z", in id order; state: the world's state
// after the shot, then every ball as the shot left it (taken as the world left state 4, before the
// next turn's own actions: a cue ball in hand lifted off a ball it touches shows where it came to
// rest, as on the other machine), then the judgement: inhand the ball-in-hand mode it left, offers
// the rule actions offered to the player in turn, comment the commentary keys shown since the
// strike ("foul,foul_hit_out"; "-" for none).
//
// Beside the trace, "Storage\trace-frames.txt" (emptied at start-up too) gets a line "frame=812"
// with the frame count once a second while frames are presented: scripts see from it that the
// program still presents frames, and how many a second, while the trace waits for a change.
//
// The last line, "exit code=0" with the code the program is about to return, is written once the
// game has shut down and released its devices; a trace without it ended some other way.
#pragma once

namespace Tk3D {

class CApplication;

bool isWorldTraceOn();
// Opens the trace file and the frame counter (a failure throws) and chains the trace after the
// application's own hook before each presented frame.
void startWorldTrace(CApplication& app);
// Writes the exit line and closes the trace and the frame counter; nothing when it is not open.
void endWorldTrace(int exitCode);

} // namespace Tk3D
