// The live map: a page on this computer that shows the own aircraft, the
// traffic, the controllers and the messages, served by the plug-in itself.
// A window of another kind: it reads the subsystems' state and hands the
// page's actions to the host thread, as the windows of ui/ do.
#pragma once

#include <string>

// The port when the setting "MapPort" is absent; "MapPort" 0 switches the map off.
constexpr int kDefaultMapPort = 6889;

// With the main window: serves the map on 127.0.0.1 at "MapPort" (a port in
// use gives one history line and no map). Harmless while it runs.
void StartLiveMap();
// At 'exit' and unload; harmless when it is not running.
void StopLiveMap();
// Each frame (host thread): runs the actions the page asked for and, while a
// page is subscribed, publishes a new snapshot at most twice a second when
// something changed; a page that opens gets one in the next frame.
void LiveMapFrame(float elapsedSeconds);
// The main window's menu item: the page's address (with its token) into
// the history, or why there is none.
void ShowLiveMapAddress();
// The address, empty while the map does not run.
std::string LiveMapAddress();
