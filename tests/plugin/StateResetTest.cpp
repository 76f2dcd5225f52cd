// ResetSubsystemState: every state object back to what a fresh load has.
#include <gtest/gtest.h>

#include <memory>

#include "atc/ATCList.h"
#include "atc/ATCState.h"
#include "net/Dispatch.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "plugin/FlyParameters.h"
#include "plugin/PluginState.h"
#include "frame/Wiring.h"
#include "tests/support/PluginFixture.h"
#include "text/FixedText.h"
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
}

}  // namespace
