// ResetSubsystemState: every state object back to what a fresh load has.
#include <gtest/gtest.h>

#include <memory>

#include "atc/ATC.h"
#include "atc/ATCList.h"
#include "atc/ATCState.h"
#include "net/Dispatch.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "p2p/P2PState.h"
#include "p2p/SessionWindow.h"
#include "plugin/FlyParameters.h"
#include "plugin/History.h"
#include "plugin/PluginState.h"
#include "frame/Wiring.h"
#include "tests/support/PluginFixture.h"
#include "text/FixedText.h"
#include "traffic/ModelTable.h"
#include "traffic/PilotList.h"
#include "ui/FlightPlan.h"
#include "weather/StationFinder.h"
#include "weather/WeatherState.h"

namespace {

class StateResetTest : public corvatest::PluginFixture {};

TEST_F(StateResetTest, WhatASessionChangedGoesBackToTheValuesAtLoad) {
  ChoosePluginMenu();
  std::unique_ptr<CPacket> controller{CPacket::FromLine("%C1_TWR:19900:4:50:3:50.03:8.57:364")};
  HandView<&handlePERCENT>(controller.get());  // creates UNICOM first
  ASSERT_FALSE(g_atcState.unicomPending);
  for (int frame = 0; frame < 3; ++frame) Idle(0.5f);
  ASSERT_LT(g_pluginState.weatherCountdown, 10.0f);
  g_pluginState.altitudeCorrection = 250;
  g_pluginState.trafficDistanceLimit = 40;
  g_pluginState.autoWeather = 0;
  g_flyParameters.transponderMode = 'Y';
  g_flyParameters.comTrackingArmed = 0;
  CopyField(g_identity.callsign, "ABC123");
  g_atcState.lastComFrequency = 121.5f;
  g_atcState.transponderState = 3;
  g_atcState.lastTeamSpeakServer = "VOICE.EXAMPLE.NET";
  g_weatherState.nearestAirport.elevation = 364;
  g_weatherState.wantedStation = "EDDF";
  g_weatherState.stationFinder = new CStationFinder(g_flyParameters.position, "EDDF");
  // The lists and the windows' objects.
  g_pilotList.Add(new CPilot("DLH123", 12));
  CopyField(g_modelTable.csl, "B738");
  g_modelTable.count = 3;
  g_flightPlan.destination = "EDDM";
  g_filedAirports.destination = "EDDM";
  g_sessionWindow.sendInterval = 1000;
  g_p2pState.hosting = 1;
  g_p2pState.connectHandle = 5;
  g_p2pState.sendInterval = 1.0f;
  CopyField(g_p2pState.peerModelName, "B738");
  ASSERT_TRUE(g_mainWindow.created);
  g_atcWindow.atisRequested = true;
  ASSERT_EQ(2, g_atcList.Count());
  std::vector<HistoryLine> before;
  uint64_t shown = 0;
  RecentHistory(before, shown);
  ASSERT_FALSE(before.empty());

  ResetSubsystemState();

  EXPECT_EQ(0, g_pluginState.pluginHandle);
  EXPECT_EQ(0, g_pluginState.altitudeCorrection);
  EXPECT_EQ(1, g_pluginState.toggleFlag);
  EXPECT_EQ(1, g_pluginState.autoWeather);
  EXPECT_EQ(0, g_pluginState.peerVoiceFlag);
  EXPECT_EQ(0, g_pluginState.trafficDistanceLimit);
  EXPECT_FLOAT_EQ(0.1f, g_pluginState.peerSendCountdown);
  EXPECT_FLOAT_EQ(5.0f, g_pluginState.positionCountdown);
  EXPECT_FLOAT_EQ(10.0f, g_pluginState.weatherCountdown);
  EXPECT_EQ('S', g_flyParameters.transponderMode);
  EXPECT_EQ(1, g_flyParameters.comTrackingArmed);
  EXPECT_STREQ("NEWBIE", g_identity.callsign);
  EXPECT_STREQ("", g_identity.user);
  EXPECT_TRUE(g_atcState.unicomPending);
  EXPECT_FLOAT_EQ(118.0f, g_atcState.lastComFrequency);
  EXPECT_EQ(0, g_atcState.transponderState);
  EXPECT_EQ("", g_atcState.lastTeamSpeakServer);
  EXPECT_EQ(0, g_weatherState.nearestAirport.elevation);
  EXPECT_EQ("", g_weatherState.wantedStation);
  EXPECT_EQ(nullptr, g_weatherState.stationFinder) << "the running search is ended";
  EXPECT_EQ(0, g_atcList.Count()) << "UNICOM too";
  EXPECT_EQ(0, g_atcList.FirstMortal());
  EXPECT_FALSE(g_atcWindow.atisRequested);
  EXPECT_EQ(0, g_pilotList.Count());
  EXPECT_STREQ("", g_modelTable.csl);
  EXPECT_STREQ("C172.cvx", g_modelTable.model);
  EXPECT_EQ(0, g_modelTable.count);
  EXPECT_EQ(0, g_flightPlan.destination.Length());
  EXPECT_EQ("", g_filedAirports.destination);
  EXPECT_EQ(150, g_sessionWindow.sendInterval);
  EXPECT_EQ(0, g_p2pState.hosting);
  EXPECT_EQ(0u, g_p2pState.connectHandle);
  EXPECT_FLOAT_EQ(0.2f, g_p2pState.sendInterval);
  EXPECT_STREQ("", g_p2pState.peerModelName);
  EXPECT_FALSE(g_mainWindow.created);
  EXPECT_EQ(0, g_mainWindow.owner);
  std::vector<HistoryLine> after;
  RecentHistory(after, shown);
  EXPECT_TRUE(after.empty()) << "the live map's copy of the history";
}

}  // namespace
