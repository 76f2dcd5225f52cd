// The plug-in's windows and the controls it drives, by their codes, as the
// window files of data/ name them; one namespace per window, in the file's
// order. Only what the plug-in uses is named here. tests/scripts/window_codes.sh
// checks each name against its file.
#pragma once

#include <cstdint>

#include "hostapi/HostTable.h"

// A control is named by the pair of window and control code, because control codes repeat between
// windows: "okBn" is kConnect in connectwin, kSend in flightplanwin and kClose in both atcwin and
// sessionwin. The ATC list tests write "cvMN" and "cvTC" out again, so a code changed here must
// change there too.
constexpr uint32_t kMainWindow = FourCC("cvMN");        // "cvMain.win"
constexpr uint32_t kConnectWindow = FourCC("cvCN");     // "cvConnect.win"
constexpr uint32_t kAircraftWindow = FourCC("cvAC");    // "cvAcft.WIN"
constexpr uint32_t kFlightPlanWindow = FourCC("cvFP");  // "cvFP.win"
constexpr uint32_t kATCWindow = FourCC("cvTC");         // "cvATC.win"
constexpr uint32_t kSessionWindow = FourCC("cvPS");     // "cvP2PSession.win"
constexpr uint32_t kPictureWindow = FourCC("cvPC");     // "cvPic.win"

namespace mainwin {  // cvMain.win
constexpr uint32_t kHistory = FourCC("hist");
constexpr uint32_t kCommandLine = FourCC("text");
constexpr uint32_t kPilotPopup = FourCC("spMg");
constexpr uint32_t kAltitudeCorrection = FourCC("atco");
constexpr uint32_t kAltitudeCorrectionLabel = FourCC("atcv");
constexpr uint32_t kFrequency = FourCC("aFrq");
constexpr uint32_t kTransponderMode = FourCC("modT");
constexpr uint32_t kDistancePopup = FourCC("mp__");
constexpr uint32_t kDistance5 = FourCC("mp5_");  // items of kDistancePopup
constexpr uint32_t kDistance10 = FourCC("mp10");
constexpr uint32_t kDistance20 = FourCC("mp20");
constexpr uint32_t kDistance40 = FourCC("mp40");
constexpr uint32_t kDistance100 = FourCC("mp00");
constexpr uint32_t kDistanceNone = FourCC("mpno");
constexpr uint32_t kAutoWeather = FourCC("idnt");
constexpr uint32_t kPeerVoice = FourCC("iP2P");
constexpr uint32_t kLowResolution = FourCC("lAIr");
constexpr uint32_t kVoiceActivation = FourCC("vAut");
constexpr uint32_t kConnectionMenu = FourCC("cnmn");
constexpr uint32_t kConnect = FourCC("conn");  // items of kConnectionMenu
constexpr uint32_t kDisconnect = FourCC("disc");
constexpr uint32_t kExit = FourCC("exit");
constexpr uint32_t kATCMenu = FourCC("atc_");
constexpr uint32_t kATCList = FourCC("atcd");  // items of kATCMenu
constexpr uint32_t kFlightPlan = FourCC("fpln");
constexpr uint32_t kSendFlightPlan = FourCC("rpln");
constexpr uint32_t kPeerMenu = FourCC("mP2P");
constexpr uint32_t kHostSession = FourCC("hSes");  // items of kPeerMenu
constexpr uint32_t kLeaveSession = FourCC("lSes");
constexpr uint32_t kSessionWindowItem = FourCC("sHos");
constexpr uint32_t kAircraftItem = FourCC("cAfT");
constexpr uint32_t kHelpMenu = FourCC("hlmn");
constexpr uint32_t kAbout = FourCC("abut");  // items of kHelpMenu
constexpr uint32_t kToggle = FourCC("cvhm");
constexpr uint32_t kLiveMapItem = FourCC("lMap");
}  // namespace mainwin

namespace connectwin {  // cvConnect.win
constexpr uint32_t kCallsign = FourCC("csgn");
constexpr uint32_t kUser = FourCC("user");
constexpr uint32_t kPassword = FourCC("pwd_");
constexpr uint32_t kFirstName = FourCC("fnam");
constexpr uint32_t kLastName = FourCC("lnam");
constexpr uint32_t kHomeBase = FourCC("base");
constexpr uint32_t kServerPopup = FourCC("ipMN");
constexpr uint32_t kConnect = FourCC("okBn");
}  // namespace connectwin

namespace aircraftwin {  // cvAcft.WIN
constexpr uint32_t kList = FourCC("list");
constexpr uint32_t kSelect = FourCC("slBn");
}  // namespace aircraftwin

namespace flightplanwin {  // cvFP.win
constexpr uint32_t kCallsign = FourCC("idnt");
constexpr uint32_t kFirstName = FourCC("frNm");
constexpr uint32_t kLastName = FourCC("lsNm");
constexpr uint32_t kHomeBase = FourCC("hmBs");
constexpr uint32_t kVFR = FourCC("vfrB");
constexpr uint32_t kIFR = FourCC("ifrB");
constexpr uint32_t kSVFR = FourCC("svfB");
constexpr uint32_t kAircraftType = FourCC("type");
constexpr uint32_t kAircraftModel = FourCC("acID");
constexpr uint32_t kChooseAircraft = FourCC("acBn");
constexpr uint32_t kTrueAirspeed = FourCC("_tas");
constexpr uint32_t kDeparture = FourCC("depP");
constexpr uint32_t kPlannedDeparture = FourCC("estT");
constexpr uint32_t kActualDeparture = FourCC("actT");
constexpr uint32_t kCruiseAltitude = FourCC("crzA");
constexpr uint32_t kDestination = FourCC("dest");
constexpr uint32_t kEnrouteHours = FourCC("enrH");
constexpr uint32_t kEnrouteMinutes = FourCC("enrM");
constexpr uint32_t kFuelHours = FourCC("fueH");
constexpr uint32_t kFuelMinutes = FourCC("fueM");
constexpr uint32_t kAlternate = FourCC("altA");
constexpr uint32_t kRemarks = FourCC("rmrk");
constexpr uint32_t kRoute = FourCC("fplA");
constexpr uint32_t kSend = FourCC("okBn");
constexpr uint32_t kCancel = FourCC("cnBn");
}  // namespace flightplanwin

namespace atcwin {  // cvATC.win
// Two columns, callsign and frequency. Line numbers count the shown lines, so with the suffix
// filter on they can differ from the places in the controller list.
constexpr uint32_t kList = FourCC("atcL");
// A check box, reporting "chek" or "uchk". When set, callsigns without a controller suffix such as
// "_TWR" are listed too.
constexpr uint32_t kShowAll = FourCC("full");
// Tunes COM1 to the selected line and closes the window. With no line selected it does nothing and
// the window stays open.
constexpr uint32_t kTune = FourCC("slBn");
constexpr uint32_t kClose = FourCC("okBn");
}  // namespace atcwin

namespace sessionwin {  // cvP2PSession.win
constexpr uint32_t kStatus = FourCC("stLb");
constexpr uint32_t kSearch = FourCC("aSHo");
constexpr uint32_t kSessions = FourCC("sLis");
constexpr uint32_t kAddress = FourCC("IpEd");
// kConnect also exists in mainwin ("conn") and connectwin ("okBn") with other codes, so the
// namespace has to be written with it.
constexpr uint32_t kConnect = FourCC("cTSe");
constexpr uint32_t kPlayers = FourCC("plaL");
constexpr uint32_t kSendInterval = FourCC("sFrq");
constexpr uint32_t kSendIntervalLabel = FourCC("prVa");
constexpr uint32_t kWaitingMessages = FourCC("paPr");
constexpr uint32_t kTransmitting = FourCC("voTr");
constexpr uint32_t kClose = FourCC("okBn");
}  // namespace sessionwin

namespace picturewin {  // cvPic.win
constexpr uint32_t kPicture = FourCC("sPic");
}  // namespace picturewin
