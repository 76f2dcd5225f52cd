// The main window's command line: the dot commands in their order, the
// offline branch, and what reaches the scripted server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Time.h"
#include "tests/support/HttpServer.h"
#include "tests/support/NetFixture.h"
#include "tests/support/VoicePrograms.h"
#include "weather/Metar.h"

namespace {

using Lines = std::vector<std::string>;
constexpr uint32_t kMain = FourCC("cvMN");
constexpr uint32_t kField = FourCC("text");

// One-digit parts, so that the ".ping" line shows them sent without leading zeros, as 9:5:7.
platform::TimeOfDay FivePastNine() { return {9, 5, 7}; }

class CommandLineTest : public corvatest::NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    // The weather timer's own requests stay out of the recorded lines.
    host().settings.WriteInt("Corvalink", "AutoWeather", 0);
  }
  void TearDown() override {
    platform::SetTimeOfDaySource(nullptr);
    NetFixture::TearDown();
  }
  std::string Field() {
    char text[1100] = "";
    host().windows.GetText(kMain, kField, text, sizeof text);
    return text;
  }
  // The next line the server gets after `from`; a marker command proves
  // that nothing came before it.
  std::string NextLine(size_t from) {
    std::string line;
    EXPECT_TRUE(server().WaitForLines(from + 1, 5000));
    Lines lines = server().Lines();
    return lines.size() > from ? lines[from] : "";
  }
  void ExpectNothingSentSince(size_t from) {
    Enter(".atis MARKER");
    EXPECT_EQ("$CQABC123:MARKER:ATIS", NextLine(from));
  }
};

TEST_F(CommandLineTest, ConnectedRowsSendTheirLines) {
  ConnectAs("ABC123");
  platform::SetTimeOfDaySource(&FivePastNine);
  struct Case {
    const char* typed;
    const char* sent;
    const char* history;
  } cases[] = {
      {".atis EDDF_ATIS", "$CQABC123:EDDF_ATIS:ATIS", "ATIS ON REQUEST"},
      {".ATIS", "$CQABC123::ATIS", "ATIS ON REQUEST"},
      {".acars eddf", "$AXABC123:SERVER:METAR:eddf", "ACARS ON REQUEST"},
      {".ping def456", "$PIABC123:DEF456:9:5:7", "Ping Sent"},
      {".msg def456 hello there", "#TMABC123:def456:hello there", "DEF456 <-- hello there"},
      {".Msg def456\tcleared to land", "#TMABC123:def456:cleared to land",
       "DEF456 <-- cleared to land"},
      {".MSG def456  two blanks: kept", "#TMABC123:def456: two blanks: kept",
       "DEF456 <--  two blanks: kept"},
      {"hello", "#TMABC123:@22800:hello", "ABC123: hello"},
      {"100% sure", "#TMABC123:@22800:100% sure", "ABC123: 100% sure"},
      {". not a command", "#TMABC123:@22800:. not a command", "ABC123: . not a command"},
      {"...", "#TMABC123:@22800:...", "ABC123: ..."},
      {".5 miles", "#TMABC123:@22800:.5 miles", "ABC123: .5 miles"},
      {"meet 10:30", "#TMABC123:@22800:meet 10:30", "ABC123: meet 10:30"},
      // A line break would end the line early: it is dropped.
      {".msg def456 hi\r\n#TMABC123:*:fake", "#TMABC123:def456:hi#TMABC123:*:fake",
       "DEF456 <-- hi#TMABC123:*:fake"},
      {"one\ntwo", "#TMABC123:@22800:onetwo", "ABC123: onetwo"},
      {"bell\a tab\t del\x7f esc\x1b", "#TMABC123:@22800:bell tab del esc",
       "ABC123: bell tab del esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    size_t from = server().LineCount(), mark = History().size();
    Enter(c.typed);
    EXPECT_EQ(c.sent, NextLine(from));
    EXPECT_EQ(Lines{c.history}, NewHistory(mark));
    EXPECT_EQ("", Field()) << "the field is cleared";
  }
  std::string raw = server().Raw(0);
  EXPECT_EQ(std::string::npos, raw.find("\n#TMABC123:*:fake")) << "no line of its own";
}

// A .MSG without recipient or text sends nothing and says how it is used.
TEST_F(CommandLineTest, MsgWithoutRecipientOrTextSaysHowItIsUsed) {
  ConnectAs("ABC123");
  size_t from = server().LineCount();
  for (const char* typed : {".msg", ".MSG ", ".msg def456", ".msg def456 \t "}) {
    SCOPED_TRACE(typed);
    size_t mark = History().size();
    Enter(typed);
    EXPECT_EQ(Lines{"Not sent: .MSG <callsign> <text>, e.g. .MSG EDDF_TWR ready for departure"},
              NewHistory(mark));
  }
  Enter("after");
  EXPECT_EQ("#TMABC123:@22800:after", NextLine(from)) << "nothing went out before it";
}

TEST_F(CommandLineTest, CallsignsAndStationsWithColonsOrBlanksAreRefused) {
  ConnectAs("ABC123");
  SetWantedStation("EDDF");
  struct Case {
    const char* typed;
    const char* what;
  } cases[] = {
      {".atis EDDF_TWR:ATIS", "callsign"},
      {".atis EDDF TWR", "callsign"},
      {".ATIS EDDF\n$FP", "callsign"},
      {".ping def:456", "callsign"},
      {".PING def 456", "callsign"},
      {".msg def:456 hi", "callsign"},
      {".msg :* everyone", "callsign"},
      {".wx lowi:extra", "station"},
      {".WX lo wi", "station"},
      {".mt eddm:x:y", "station"},
      {".MT ed dm", "station"},
      {".acars eddf:x", "station"},
  };
  size_t from = server().LineCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    size_t mark = History().size();
    Enter(c.typed);
    Lines shown = NewHistory(mark);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(0u,
              shown[0].rfind(std::string("Not sent: a ") + c.what + " has no blanks or ':' (\"", 0))
        << shown[0];
    EXPECT_EQ(std::string::npos, shown[0].find('\n'));
    EXPECT_EQ("", Field());
  }
  ExpectNothingSentSince(from);
  EXPECT_STREQ("EDDF", WantedStation()) << "a refused station is not the wanted one";
}

TEST_F(CommandLineTest, UnknownDotCommandsAndHelpListTheCommands) {
  ConnectAs("ABC123");
  const std::string list =
      "Dot commands: .ATIS <controller>, .ACARS <station>, .PING <callsign>, "
      ".MSG <callsign> <text>, .WX <station>, .MT <station>, .RW <channel>, .RWK, .ATC, .HELP";
  const std::string other = "Any other text goes out on the COM 1 frequency.";
  // An unknown command is named by its first word alone, so ".rwx 1" is reported as ".rwx". Extra
  // words after ".HELP" are ignored.
  struct Case {
    const char* typed;
    Lines history;
  } cases[] = {
      {".RW", {"Unknown command: .RW", list, other}},  // Roger Wilco needs its blank
      {".rwx 1", {"Unknown command: .rwx", list, other}},
      {".metar eddf", {"Unknown command: .metar", list, other}},
      {".help", {list, other}},
      {".HELP me", {list, other}},
  };
  size_t from = server().LineCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    size_t mark = History().size();
    Enter(c.typed);
    EXPECT_EQ(c.history, NewHistory(mark));
    EXPECT_EQ("", Field());
  }
  ExpectNothingSentSince(from);

  // After disconnecting, the same answers must come and not the request to connect: three lines
  // for the unknown command, two for the help.
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("disc"));
  size_t mark = History().size();
  Enter(".hlep");
  Enter(".help");
  EXPECT_EQ((Lines{"Unknown command: .hlep", list, other, list, other}), NewHistory(mark));
}

TEST_F(CommandLineTest, AtcAndAnEmptyFieldSendNothing) {
  ConnectAs("ABC123");
  size_t from = server().LineCount(), mark = History().size();
  // ".ATC" is a known command, so it clears the field without the "Unknown command" answer; it
  // leaves no history line either.
  Enter(".ATC");
  EXPECT_EQ("", Field());
  Enter("");
  EXPECT_EQ(Lines{}, NewHistory(mark));
  ExpectNothingSentSince(from);
}

TEST_F(CommandLineTest, WeatherRowsAskForTheStation) {
  ConnectAs("ABC123");
  size_t from = server().LineCount(), mark = History().size();
  Enter(".mt eddf");
  // ".mt" turns the station into capitals before sending; ".wx" below sends it as typed.
  EXPECT_EQ("$AXABC123:SERVER:METAR:EDDF", NextLine(from));
  EXPECT_EQ(Lines{"Requested METAR for EDDF"}, NewHistory(mark));
  EXPECT_STREQ("EDDF", WantedStation());
  EXPECT_EQ("", Field());
  // New marks for the second command, or its checks would find the line and history of the first.
  from = server().LineCount(), mark = History().size();
  Enter(".wx lowi");
  EXPECT_EQ("#WXABC123:SERVER:lowi", NextLine(from));
  EXPECT_EQ(Lines{"Requested weather for lowi"}, NewHistory(mark));
  EXPECT_STREQ("EDDF", WantedStation()) << ".WX leaves the wanted station";
  from = server().LineCount();
  Enter(".MT");
  EXPECT_EQ("$AXABC123:SERVER:METAR:", NextLine(from)) << "an empty station, not the nearest";
  EXPECT_EQ("", Field());
}

TEST_F(CommandLineTest, OfflineMetarCommandDownloadsFromTheWeb) {
  corvatest::HttpServer web(corvatest::LineServer::NextAddress());
  ASSERT_TRUE(web.Start()) << web.Error();
  // Stored before the window opens and before the command needs the address.
  host().settings.WriteString("Corvalink", "MetarWebServer", web.Endpoint());
  OpenAndChooseAircraft();
  Enter(".mt eddf");
  ASSERT_TRUE(web.WaitForRequests(1, 5000));
  EXPECT_EQ("/network/metar.asp?id=EDDF", web.Requests().at(0).target);
  // The web request replaces the one to the network server, which must hear nothing.
  EXPECT_EQ(0u, server().LineCount());
}

TEST_F(CommandLineTest, OfflineOnlyTheMetarCommandWorks) {
  OpenAndChooseAircraft();
  size_t mark = History().size();
  Enter(".atis EDDF_ATIS");
  EXPECT_EQ(Lines{"Connect to the server first."}, NewHistory(mark));
  EXPECT_EQ(".atis EDDF_ATIS", Field()) << "the text stays";

  mark = History().size();
  Enter(".Mt eddm");
  EXPECT_EQ(Lines{"No METAR for EDDM: not connected and no web server is set (setting "
                  "MetarWebServer)"},
            NewHistory(mark));
  EXPECT_STREQ("EDDM", WantedStation());
  EXPECT_EQ(".Mt eddm", Field());
  EXPECT_EQ(0u, server().LineCount());
}

// A connection whose stream has ended is not up: nothing is queued for it,
// and the pilot is told as when offline.
TEST_F(CommandLineTest, ALostConnectionQueuesNothing) {
  ConnectAndLose("ABC123");
  for (const char* command : {".atis EDDF_ATIS", ".msg DEF456 hello", "hello on the frequency",
                              ".wx EDDF", ".ping DEF456"}) {
    SCOPED_TRACE(command);
    Enter(command);
    EXPECT_EQ("Connect to the server first.", LastHistoryLine());
    EXPECT_EQ(0, Queued());
  }
}

TEST_F(CommandLineTest, RogerWilcoRowsStartTheProgram) {
  ConnectAs("ABC123");
  corvatest::VoicePrograms programs(root() + "/voice");
  // No program is installed yet, so both commands must end in an error line.
  size_t mark = History().size();
  Enter(".rw CHANNEL 7");
  Enter(".RWK");
  EXPECT_EQ((Lines{"Error activating RW", "Error deactivating RW"}), NewHistory(mark));

  programs.InstallRogerWilco();
  mark = History().size();
  // The semicolon and blanks must arrive inside one argument, which shows that the channel name is
  // not split or run by a shell.
  Enter(".rw Channel 7; rm -rf x");
  EXPECT_EQ((Lines{programs.RogerWilcoPath(), "/join1", "Channel 7; rm -rf x"}),
            programs.WaitForRogerWilcoArguments());
  // Drops the recorded join, so that the next wait sees the arguments of ".rwk".
  programs.ForgetRuns();
  Enter(".rwk");
  EXPECT_EQ((Lines{programs.RogerWilcoPath(), "/leave"}), programs.WaitForRogerWilcoArguments());
  // The mark was taken after the install, so the two earlier error lines are not in this list.
  EXPECT_EQ((Lines{"RW Connecting to: Channel 7; rm -rf x", "Left RW channel"}), NewHistory(mark));
  EXPECT_EQ("", Field());
}

}  // namespace
