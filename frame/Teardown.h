// The plug-in's teardown, one sequence for both of its ends.
#pragma once

// Which end: the main window's 'exit', after which the pilot flies on and may
// open the window again, or DLLKill, after which the module is gone.
enum class TeardownEnd { kExit, kUnload };

// In this order: the live map, the peer-to-peer objects, a station search,
// then the connection. What differs:
// - kExit also takes every traffic aircraft and controller out of the world
//   (they would stay frozen in it), clears the history, closes every window
//   and stops the idle loop's work. A METAR download and name look-ups are
//   left to end on their own: stopping them waits up to a second, which a
//   window event must not.
// - kUnload also stops what would run the module's code after it is gone
//   (a METAR download, name look-ups) and deletes the two line locks, which
//   the connection's threads use and so go after it. It leaves the world and
//   the windows to the host, which is closing them.
void TearDown(TeardownEnd end);
