// The host's own four-character words: what its window-event callback
// reports, the parts of a window's frame, its menu bar and the words of the
// messages of HostSendMessage. The plug-in's windows and controls are named
// in plugin/Windows.h.
#pragma once

#include <cstdint>

#include "hostapi/HostTable.h"

// Events of the window-event callback.
constexpr uint32_t kEventAction = FourCC("actn");     // button, menu bar, any action
constexpr uint32_t kEventCheck = FourCC("chek");      // a check box or radio button turned on
constexpr uint32_t kEventUncheck = FourCC("uchk");    // ... turned off
constexpr uint32_t kEventSelect = FourCC("slct");     // a pop-up or menu item chosen
constexpr uint32_t kEventValue = FourCC("valu");      // a value control moved
constexpr uint32_t kEventTextEnter = FourCC("tent");  // Enter in a text field
constexpr uint32_t kEventMove = FourCC("move");       // the window moved
constexpr uint32_t kEventFocus = FourCC("foci");      // the window got the focus
constexpr uint32_t kEventUnfocus = FourCC("!foc");    // ... and lost it

// Parts of a window's frame, reported as the component.
constexpr uint32_t kFrameClose = FourCC("clos");
constexpr uint32_t kFrameMinimize = FourCC("MINI");
constexpr uint32_t kFrameSize = FourCC("size");

// The host's menu bar and its "Plugins" menu.
constexpr uint32_t kMenuBar = FourCC("MBar");
constexpr uint32_t kPluginsMenu = FourCC("plug");

// Words of a HostMessage (see HostMessageWord): the request, the two
// receivers of the transponder, the value types and the datum tags.
constexpr uint32_t kMsgGetData = FourCC("getd");
constexpr uint32_t kReceiverKT76 = FourCC("kt76");
constexpr uint32_t kReceiverTransponder = FourCC("xpdr");
constexpr uint32_t kTypeInteger = FourCC("int ");
constexpr uint32_t kTypeReal = FourCC("real");
constexpr uint32_t kTagMode = FourCC("mode");
constexpr uint32_t kTagReply = FourCC("rply");
