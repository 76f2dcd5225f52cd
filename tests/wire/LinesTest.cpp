// Text, type exchange and weather lines both ways: each line we send is
// built from its values, and read back through the view of its kind gives
// them again; received lines give their literal values.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "net/Packet.h"
#include "net/Send.h"
#include "wire/Session.h"
#include "wire/Texts.h"
#include "wire/TypeExchange.h"
#include "wire/Weather.h"

namespace {

template <typename Message>
std::string Line(const Message& message) {
  CPacket packet(PrefixOf(message));
  Write(message, packet);
  return packet.text;
}

// The text after a line's prefix, as the dispatcher hands it on.
std::string_view Body(const std::string& line) { return std::string_view(line).substr(3); }

}  // namespace

TEST(WireLines, TextsBothWays) {
  const std::string tm = Line(wire::TextMessage{"ABC123", "@22800&@2150", "on final: 27L"});
  EXPECT_EQ("#TMABC123:@22800&@2150:on final: 27L", tm);
  const wire::TextMessageView text(Body(tm));
  EXPECT_EQ("ABC123", text.Sender());
  EXPECT_EQ("@22800&@2150", text.Recipients());
  EXPECT_EQ("on final: 27L", text.Text()) << "the text keeps its ':'";
  const wire::Fields addresses = text.Addresses();
  EXPECT_EQ("@22800", addresses.At(0));
  EXPECT_EQ("@2150", addresses.At(1));
  EXPECT_FALSE(addresses.Has(2));

  const std::string cq = Line(wire::AtisRequest("ABC123", "LFPG_TWR"));
  EXPECT_EQ("$CQABC123:LFPG_TWR:ATIS", cq);
  const wire::ClientQueryView query(Body(cq));
  EXPECT_EQ("ABC123", query.Sender());
  EXPECT_EQ("LFPG_TWR", query.Addressee());
  EXPECT_EQ("ATIS", query.Query());

  const std::string cr = Line(wire::ComAnswer{"ABC123", "LFPG_TWR", "118.650"});
  EXPECT_EQ("$CRABC123:LFPG_TWR:C?:118.650", cr);
  EXPECT_EQ("C?", wire::ClientResponseView(Body(cr)).Query());

  wire::Ping ping;
  ping.sender = "ABC123";
  ping.addressee = "SERVER";
  ping.data = "14";
  ping.timed = true;
  ping.minute = "5";
  ping.second = "59";
  const std::string pi = Line(ping);
  EXPECT_EQ("$PIABC123:SERVER:14:5:59", pi);
  const wire::PingView pingView(Body(pi));
  EXPECT_EQ("14", pingView.Data());
  ASSERT_TRUE(pingView.Timed());
  EXPECT_EQ("5", pingView.Minute());
  EXPECT_EQ("59", pingView.Second());

  wire::Pong pong;
  pong.sender = "ME";
  pong.addressee = "ABC123";
  pong.data = "14";
  EXPECT_EQ("$POME:ABC123:14", Line(pong)) << "an untimed ping's answer has no time";
  pong.timed = true;
  pong.minute = "5";
  pong.second = "59";
  const std::string po = Line(pong);
  EXPECT_EQ("$POME:ABC123:14:5:59", po);
  const wire::PongView pongView(Body(po));
  EXPECT_EQ(14, pongView.Hour());
  ASSERT_TRUE(pongView.HasMinute());
  EXPECT_EQ(5, pongView.Minute());
  EXPECT_EQ(59, pongView.Second());
}

TEST(WireLines, ReceivedTextLines) {
  const wire::ClientResponseView atis("LFPG_TWR:ME:ATIS:T:Information K: wind 270/10");
  EXPECT_EQ("T", atis.AtisKind());
  ASSERT_TRUE(atis.HasAtisText());
  EXPECT_EQ("Information K: wind 270/10", atis.AtisText());
  const wire::ClientResponseView end("LFPG_TWR:ME:ATIS:E");
  EXPECT_EQ("E", end.AtisKind());
  EXPECT_FALSE(end.HasAtisText());

  EXPECT_EQ(9, wire::ErrorView("server:ME:009:KXYZ:No weather").Code());
  EXPECT_THROW(wire::ErrorView("server:ME").Code(), wire::MissingField);

  const wire::RemovalView removed("SUP1:ME:spamming");
  ASSERT_TRUE(removed.HasReason());
  EXPECT_EQ("spamming", removed.Reason());
  EXPECT_FALSE(wire::RemovalView("SUP1:ME").HasReason());

  const wire::PongView untimed("ABC123:ME:14");
  EXPECT_FALSE(untimed.HasMinute());
  EXPECT_THROW(untimed.Second(), wire::MissingField);
}

TEST(WireLines, TypeExchangeBothWaysInEitherPrefix) {
  for (const char* prefix : {"#CV", "#SB"}) {
    const std::string p = prefix;
    EXPECT_EQ(p + "ME:ABC123:PIR", Line(wire::TypeRequest{prefix, "ME", "ABC123"}));
    EXPECT_EQ(p + "ME:ABC123:VI:31", Line(wire::VoiceAnswer{prefix, "ME", "ABC123"}));
    const std::string answer = Line(wire::TypeAnswer{prefix, "ME", "ABC123", "2", "~B738"});
    EXPECT_EQ(p + "ME:ABC123:PI:X:0:2:~B738", answer);
    const wire::TypeExchangeView view(Body(answer));
    EXPECT_EQ("ME", view.Sender());
    EXPECT_EQ("ABC123", view.Addressee());
    EXPECT_EQ("PI", view.Kind());
    view.Fixed();
    EXPECT_EQ("2", view.Engine());
    EXPECT_EQ("~B738", view.Type());
  }
  EXPECT_THROW(wire::TypeExchangeView("ME:ABC123:PI:X").Fixed(), wire::MissingField);
}

TEST(WireLines, WeatherBothWays) {
  EXPECT_EQ("$AXME:SERVER:METAR:LFPG", Line(wire::MetarRequest{"ME", "LFPG"}));
  EXPECT_EQ("#WXME:SERVER:LFPG", Line(wire::WeatherRequest{"ME", "LFPG"}));

  const wire::MetarAnswerView metar("server:ME:METAR:LFPG 041230Z 27010KT CAVOK");
  EXPECT_EQ("ME", metar.Recipient());
  EXPECT_EQ("METAR", metar.Kind());
  EXPECT_EQ("LFPG 041230Z 27010KT CAVOK", metar.Report());

  // Layer k's value v is 100 k + v, so that a layer or value read from the
  // wrong place shows.
  std::string winds = "server:ME";
  for (int layer = 0; layer < wire::WindsView::kLayers; ++layer)
    for (int value = 0; value < wire::WindsView::kLayerValues; ++value)
      winds += ":" + std::to_string(100 * layer + value);
  const wire::WindsView view(winds);
  for (int layer = 0; layer < wire::WindsView::kLayers; ++layer)
    for (int value = 0; value < wire::WindsView::kLayerValues; ++value) {
      EXPECT_EQ(100 * layer + value, view.Int32(layer, value)) << layer << " " << value;
      EXPECT_EQ(std::to_string(100 * layer + value), view.Value(layer, value));
    }
  EXPECT_THROW(wire::WindsView("server:ME:1:2").Int32(0, 2), wire::MissingField);
}

TEST(WireLines, SessionLines) {
  CPacket login(wire::Login::kPrefix);
  Write(wire::Login{"ABC123", "1234567", "s3cret", "Jane Doe LFPG"}, login);
  EXPECT_STREQ("#APABC123:SERVER:1234567:s3cret:1:9:3:Jane Doe LFPG", login.text);
  EXPECT_EQ("#APABC123:SERVER:1234567:****:1:9:3:Jane Doe LFPG", login.ShownText());

  wire::FlightPlan plan;
  plan.callsign = "ABC123";
  plan.rules = 'V';
  plan.aircraftType = "C172";
  plan.trueAirspeed = 110;
  plan.departure = "LFPN";
  plan.departureTime = 1430;
  plan.actualDepartureTime = 1445;
  plan.cruiseAltitude = "4500";
  plan.destination = "LFRK";
  plan.enrouteHours = 1;
  plan.enrouteMinutes = 25;
  plan.fuelHours = 4;
  plan.fuelMinutes = 0;
  plan.alternate = "LFRC";
  plan.remarks = "first solo: be kind";
  plan.route = "DCT";
  EXPECT_EQ(
      "$FPABC123:SERVER:V:C172:110:LFPN:1430:1445:4500:LFRK:1:25:4:0:LFRC:first solo  be kind:DCT",
      Line(plan))
      << "a ':' in a text is sent as a blank, so no field moves";
}
