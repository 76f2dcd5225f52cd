// The plug-in's windows by their codes, as the window files of data/ name them.
#pragma once

#include <cstdint>

#include "hostapi/HostTable.h"

constexpr uint32_t kMainWindow = FourCC("cvMN");        // "cvMain.win"
constexpr uint32_t kConnectWindow = FourCC("cvCN");     // "cvConnect.win"
constexpr uint32_t kAircraftWindow = FourCC("cvAC");    // "cvAcft.WIN"
constexpr uint32_t kFlightPlanWindow = FourCC("cvFP");  // "cvFP.win"
constexpr uint32_t kATCWindow = FourCC("cvTC");         // "cvATC.win"
constexpr uint32_t kSessionWindow = FourCC("cvPS");     // "cvP2PSession.win"
constexpr uint32_t kPictureWindow = FourCC("cvPC");     // "cvPic.win"
