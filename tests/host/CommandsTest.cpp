// The command language of flyhost's console and scripts, driven against a
// small recording plug-in linked into the test.
#include "host/Commands.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "host/CommandSupport.h"
#include "host/CommandTable.h"
#include "host/Completion.h"
#include "host/Host.h"
#include "host/PluginLink.h"
#include "hostapi/HostCodes.h"
#include "plugin/Settings.h"

namespace flyhost {
namespace {

// ------------------------------------------------- a recording plug-in

struct Event {
  // The arguments of one window event, in the order the plug-in's callback receives them.
  int32_t owner;
  uint32_t window, component, event, datum;
};

// What the recording plug-in was given and what it was called with. The callbacks are plain
// function pointers without a context argument, so this state has to be global; SetUp replaces it
// whole before each test.
struct Fake {
  const void* table = nullptr;
  int32_t reference = 0;
  std::vector<Event> events;
  std::vector<std::pair<int32_t, int32_t>> keys;
  std::vector<float> idles;
  int kills = 0;
  int32_t handle = 0;
  // Runs at the start of an idle call, before that call is added to idles. Inside it, idles.size()
  // is therefore the number of earlier calls.
  std::function<void()> onIdle;
  std::function<void()> onEvent;  // window, menu and key events
};
Fake g_fake;

int32_t FakeSdk() { return 200; }
// The table is kept because the later callbacks reach the host's functions through it.
int32_t FakeInitPrivate(const void* table, int32_t reference) {
  g_fake.table = table;
  g_fake.reference = reference;
  return reference;
}
int32_t FakeReference() { return g_fake.reference; }
void FakeIdle(float seconds) {
  // The hook comes first, so a test can stall the call or change the host's state while the frame
  // is still running.
  if (g_fake.onIdle) g_fake.onIdle();
  g_fake.idles.push_back(seconds);
}
void FakeKey(int32_t key, int32_t mods) {
  if (g_fake.onEvent) g_fake.onEvent();
  g_fake.keys.push_back({key, mods});
}
int32_t FakeWindowEvent(int32_t owner, uint32_t w, uint32_t c, uint32_t e, uint32_t d) {
  if (g_fake.onEvent) g_fake.onEvent();
  g_fake.events.push_back({owner, w, c, e, d});
  return 0;
}
// Looks up two host functions in the table and casts the untyped slots to their real types. The
// menu is added before the item that belongs in it; the menu command later finds both by their
// texts.
int32_t FakeMenuSetup() {
  auto table = static_cast<const HostApiTable*>(g_fake.table);
  auto addMenu = reinterpret_cast<hostfn::AddMenu>(table->slot[kSlotAddMenu]);
  auto addItem = reinterpret_cast<hostfn::AddMenuItem>(table->slot[kSlotAddMenuItem]);
  addMenu(0, FourCC("MBar"), FourCC("plug"), "Plugins");
  return addItem(0, FourCC("MBar"), FourCC("plug"), FourCC("fake"), "Fake Plug");
}
// Exchanges the reference from the private init for a plug-in handle, then fills in the identity
// and the callback slots. Returning 1 tells the link that the start succeeded.
int32_t FakeInit(PluginCallbackRecord* callbacks, PluginIdentityRecord* identity) {
  auto table = static_cast<const HostApiTable*>(g_fake.table);
  g_fake.handle = reinterpret_cast<hostfn::GetPluginHandle>(table->slot[kSlotGetPluginHandle])(
      g_fake.reference);
  std::snprintf(identity->title, sizeof identity->title, "Fake");
  identity->versionNumber = 9;
  callbacks->slot[kCbIdle] = reinterpret_cast<void*>(&FakeIdle);
  callbacks->slot[kCbKey] = reinterpret_cast<void*>(&FakeKey);
  callbacks->slot[kCbWindowEvent] = reinterpret_cast<void*>(&FakeWindowEvent);
  callbacks->slot[kCbMenuSetup] = reinterpret_cast<void*>(&FakeMenuSetup);
  return 1;
}
void FakeKill() { ++g_fake.kills; }

// The window that most tests act on. They rely on its details: auto starts checked, the popup's
// first item has no code, the list has two lines, and alti is tied to the label altv.
const char* kWindowFile = R"(window tsWN "Test window"
text name ""
check auto "Automatic" state=1
radio vox1 "One"
radio vox2 "Two"
popup dist "Distance"
  item "------"
  item mp10 "10 NM"
  item mp20 "20 NM"
list atcs "Controllers"
  column 50 "Callsign"
  line "EDDF_TWR" "119.900"
  line "EDDF_GND" "121.800"
value alti "Altitude" label=altv number=0
label altv "0"
button okBn "OK"
menu cnmn "Connection"
  item conn "Connect"
)";

// Lines written to column 0 of this list are what the tests see as the history.
const char* kMainFile = R"(window cvMN "Main"
list hist "History"
  column 1024 "History"
)";

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host and the recording plug-in are cleared before the link starts, since Start already
    // calls the plug-in and lets it add its menu to the host.
    Host::Get().Reset();
    g_fake = Fake{};
    // mkdtemp writes the final name into this buffer, so it has to be an array of its own and not
    // a pointer to a literal.
    char dir[] = "/tmp/commands-test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    WriteFile("test.win", kWindowFile);
    WriteFile("main.win", kMainFile);
    PluginEntryPoints entries{&FakeSdk, &FakeInitPrivate, &FakeReference, &FakeInit, &FakeKill};
    std::string error;
    ASSERT_TRUE(link_.Attach(entries, &error)) << error;
    ASSERT_TRUE(link_.Start(&error)) << error;
    runner_ = std::make_unique<CommandRunner>(
        link_, [this](const std::string& line) { printed_.push_back(line); });
    // At 200 frames a second, one frame hands 1/200 s to the idle callback.
    runner_->SetRate(200);
  }
  void TearDown() override {
    // The runner holds on to the link and to the printed lines, so it goes first; then the plug-in
    // is ended, and last the files are removed. The error code keeps a failed removal from
    // throwing.
    runner_.reset();
    link_.Kill();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string WriteFile(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the path is returned.
    std::ofstream(path) << text;
    return path;
  }
  void OpenTestWindow() {
    // The link's handle becomes the window's owner, and the tests expect the same number as the
    // owner of the window's events.
    ASSERT_EQ(Host::Get().windows.Open(FourCC("tsWN"), dir_ + "/test.win", link_.Handle()), 1)
        << Host::Get().windows.LastError();
  }
  CommandRunner::Result Run(const std::string& line) { return runner_->Execute(line); }
  // Runs a line that has to succeed. A failed ASSERT in here leaves this helper but not the
  // calling test, which goes on with its next step.
  void Ok(const std::string& line) {
    auto r = Run(line);
    ASSERT_TRUE(r.ok) << line << ": " << r.error;
  }
  bool Printed(const std::string& text) const {
    for (auto& line : printed_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // With no event recorded the result is an event of zeros, so a caller can compare fields without
  // checking first.
  Event LastEvent() const { return g_fake.events.empty() ? Event{} : g_fake.events.back(); }

  std::string dir_;
  PluginLink link_;
  std::unique_ptr<CommandRunner> runner_;
  std::vector<std::string> printed_;
};

// ------------------------------------------------------ the plug-in link

TEST_F(CommandsTest, StartFollowsTheHostsOrderAndKillEndsTheCallbacks) {
  // Attach and Start have already run in SetUp. The default reference went in through the private
  // init, and the handle the plug-in asked for is the one derived from it.
  EXPECT_EQ(g_fake.reference, PluginLink::kDefaultReference);
  EXPECT_EQ(g_fake.handle, PluginHandleFor(PluginLink::kDefaultReference));
  EXPECT_EQ(link_.Handle(), g_fake.handle);
  EXPECT_STREQ(link_.Identity().title, "Fake");
  EXPECT_EQ(link_.Identity().versionNumber, 9);
  EXPECT_TRUE(link_.Warnings().empty());
  // The menu setup ran as part of Start.
  EXPECT_TRUE(Host::Get().media.FindMenuItem("Plugins", "Fake Plug", nullptr, nullptr));

  // After the kill, the link still accepts calls but passes none on, so the records stay empty and
  // WindowEvent answers 0. A second kill does not reach the plug-in again.
  link_.Kill();
  EXPECT_EQ(g_fake.kills, 1);
  link_.Idle(0.1f);
  link_.Key(68, 3);
  EXPECT_EQ(link_.WindowEvent(1, 2, 3, 4, 5), 0);
  EXPECT_TRUE(g_fake.idles.empty());
  EXPECT_TRUE(g_fake.keys.empty());
  EXPECT_TRUE(g_fake.events.empty());
  link_.Kill();
  EXPECT_EQ(g_fake.kills, 1);
}

TEST(PluginLinkLoad, MissingFileOrEntryPointIsAClearError) {
  PluginLink link;
  std::string error;
  EXPECT_FALSE(link.Load("/nonexistent/CorvaLink.so", &error));
  EXPECT_NE(error.find("/nonexistent/CorvaLink.so"), std::string::npos) << error;
  // A file that is no library at all.
  char dir[] = "/tmp/pluginlink-test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string garbage = std::string(dir) + "/garbage.so";
  std::ofstream(garbage) << "not a library";
  EXPECT_FALSE(link.Load(garbage, &error));
  EXPECT_NE(error.find("cannot load plug-in"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
  // A real library without the entry points: the C library itself.
  Dl_info info{};
  // dladdr gives the path of the library that holds printf, which yields a real library to load on
  // whatever system runs the test.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::printf), &info), 0);
  EXPECT_FALSE(link.Load(info.dli_fname, &error));
  // Both names have to be in the one message, so the error may not stop at the first entry point
  // it misses.
  EXPECT_NE(error.find("DLLGetSDKVersion"), std::string::npos) << error;
  EXPECT_NE(error.find("DLLKill"), std::string::npos) << error;
  EXPECT_FALSE(link.Loaded());
  EXPECT_FALSE(link.Start(&error));
  // Entry points passed in directly are checked as well: a single null one is enough for a
  // refusal.
  PluginEntryPoints partial{&FakeSdk, nullptr, &FakeReference, &FakeInit, &FakeKill};
  EXPECT_FALSE(link.Attach(partial, &error));
}

// ------------------------------------------------------------- commands

TEST_F(CommandsTest, UnknownCommandsAndBadArgumentsFailAndChangeNothing) {
  OpenTestWindow();
  // The aircraft is copied before the bad lines run, so that the end of the test can show that
  // none of them moved it, not even those that begin with a good value, such as lat 10 followed by
  // lon 999.
  UserAircraft before = Host::Get().world.User();
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"bogus 1 2", "unknown command 'bogus'"},
      {"menu Plugins", "usage: menu"},
      {"menu Plugins Nothing", "no menu item"},
      {"key 68", "usage: key"},
      {"key x 3", "usage: key"},
      {"choose tsWN cnmn", "usage: choose"},
      {"choose tsWN cnmn disc", "has no item disc"},
      {"choose cvXX cnmn conn", "not open"},
      {"click tsWN nope", "has no control nope"},
      {"check tsWN auto maybe", "usage: check"},
      {"check tsWN name on", "is a text control"},
      {"type tsWN okBn hello", "is a button control"},
      {"select tsWN dist mp40", "has no item"},
      {"select tsWN name 1", "is a text control"},
      {"pick tsWN atcs 2", "has no line 2"},
      {"pick tsWN atcs x", "has no line with a cell \"x\""},
      {"pick tsWN atcs \"1\"", "has no line with a cell \"1\""},
      {"value tsWN alti", "usage: value"},
      {"close cvXX", "not open"},
      {"fly", "usage: fly"},
      {"fly lat", "usage: fly"},
      {"fly lat abc", "bad number"},
      {"fly lat 10 lon 999", "longitude out of range"},
      {"fly lat 10 wobble 3", "unknown item 'wobble'"},
      {"com1 50", "not a COM frequency"},
      {"xpdr 7800 3", "bad transponder code"},
      {"xpdr 1200 x", "usage: xpdr"},
      {"xpdr 1200 3 reply 2", "usage: xpdr"},
      {"frames -1", "usage: frames"},
      {"wait soon", "usage: wait"},
      {"timeout", "usage: timeout"},
      {"expect", "usage: expect"},
      {"expect opened tsWN x", "usage: expect"},
      {"expect wobble tsWN", "usage: expect"},
      {"expect open toolong", "bad window"},
      {"show cvXX", "not open"},
      {"windows now", "usage: windows"},
      {"enter tsWN name \"unfinished", "unterminated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto r = Run(c.line);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.quit);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
  EXPECT_TRUE(g_fake.events.empty());
  EXPECT_TRUE(g_fake.keys.empty());
  UserAircraft after = Host::Get().world.User();
  EXPECT_EQ(after.position.lat, before.position.lat);
  EXPECT_EQ(after.position.lon, before.position.lon);
  EXPECT_EQ(after.transponderCode, before.transponderCode);
  // The box began checked and still is, although one of the lines tried to set it to maybe.
  EXPECT_EQ(Host::Get().windows.ControlSnapshot(FourCC("tsWN"), FourCC("auto"))->state, 1);
  EXPECT_TRUE(Run("# nothing but a comment").ok);
  EXPECT_TRUE(Run("quit").quit);
}

TEST_F(CommandsTest, MenuAndKeyReachThePlugin) {
  Ok("menu Plugins \"Fake Plug\"");
  ASSERT_EQ(g_fake.events.size(), 1u);
  Event e = LastEvent();
  // The plug-in added this menu with owner 0, and the event carries that owner and not the
  // plug-in's handle. The component is the menu's code and the datum the item's.
  EXPECT_EQ(e.owner, 0);
  EXPECT_EQ(e.window, FourCC("MBar"));
  EXPECT_EQ(e.component, FourCC("plug"));
  EXPECT_EQ(e.event, FourCC("slct"));
  EXPECT_EQ(e.datum, FourCC("fake"));

  Ok("key 68 3");
  ASSERT_EQ(g_fake.keys.size(), 1u);
  EXPECT_EQ(g_fake.keys[0], std::make_pair(68, 3));
}

TEST_F(CommandsTest, WindowActionsChangeTheModelThenSendTheirEvent) {
  OpenTestWindow();
  const uint32_t w = FourCC("tsWN");
  auto& windows = Host::Get().windows;
  // The rows run in order on one window, and the checks after the loop depend on the last row for
  // each control. The datum is an item's code for menus and popups, a line's index for lists, the
  // number for a value, and otherwise 0. A popup item can also be named by its place: 1 is mp10,
  // the second one.
  struct Case {
    const char* line;
    const char* component;
    const char* event;
    uint32_t datum;
  } cases[] = {
      {"choose tsWN cnmn conn", "cnmn", "slct", FourCC("conn")},
      {"enter tsWN name .msg DEF456  hello", "name", "tent", 0},
      {"click tsWN okBn", "okBn", "actn", 0},
      {"check tsWN auto off", "auto", "uchk", 0},
      {"check tsWN auto on", "auto", "chek", 0},
      {"radio tsWN vox2", "vox2", "chek", 0},
      {"select tsWN dist mp20", "dist", "slct", FourCC("mp20")},
      {"select tsWN dist 1", "dist", "slct", FourCC("mp10")},
      {"select tsWN dist \"------\"", "dist", "slct", 0},
      {"pick tsWN atcs EDDF_TWR", "atcs", "slct", 0},
      {"pick tsWN atcs \"121.800\"", "atcs", "slct", 1},
      {"pick tsWN atcs 0", "atcs", "slct", 0},
      {"pick tsWN atcs 1", "atcs", "slct", 1},
      {"value tsWN alti 250", "alti", "valu", 250},
      {"minimize tsWN", "MINI", "MINI", 0},
      {"resize tsWN", "size", "size", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    size_t before = g_fake.events.size();
    Ok(c.line);
    // One command sends exactly one event; a missing or a doubled one would both fail here.
    ASSERT_EQ(g_fake.events.size(), before + 1);
    Event e = LastEvent();
    EXPECT_EQ(e.owner, link_.Handle());
    EXPECT_EQ(e.window, w);
    EXPECT_EQ(CodeText(e.component), c.component);
    EXPECT_EQ(CodeText(e.event), c.event);
    EXPECT_EQ(e.datum, c.datum);
  }
  // The model holds what the person did; tokens are joined by one blank.
  EXPECT_EQ(windows.ControlSnapshot(w, FourCC("name"))->text, ".msg DEF456 hello");
  // The box was switched off and then on again, so this also shows that the second command took
  // effect.
  EXPECT_EQ(windows.GetCheck(w, FourCC("auto")), 1);
  // Choosing vox2 has to leave vox1 off, as the two radio buttons exclude each other.
  EXPECT_EQ(windows.GetRadio(w, FourCC("vox2")), 1);
  EXPECT_EQ(windows.GetRadio(w, FourCC("vox1")), 0);
  // The last choice was the item without a code. Its event carried 0, and the model holds its
  // index, which is also 0.
  EXPECT_EQ(windows.ControlSnapshot(w, FourCC("dist"))->selected, 0);
  EXPECT_EQ(windows.ListSelection(w, FourCC("atcs")), 1);
  EXPECT_EQ(windows.ControlSnapshot(w, FourCC("alti"))->number, 250);

  // Typing alone sends nothing.
  size_t before = g_fake.events.size();
  // Quotes keep the two blanks, unlike the bare words of the enter command above, which were
  // joined by one.
  Ok("type tsWN name \"two  blanks\"");
  EXPECT_EQ(g_fake.events.size(), before);
  EXPECT_EQ(windows.ControlSnapshot(w, FourCC("name"))->text, "two  blanks");

  // The host closes the window first, then tells the plug-in.
  Ok("close tsWN");
  EXPECT_FALSE(windows.IsOpen(w));
  Event e = LastEvent();
  EXPECT_EQ(e.owner, link_.Handle());
  EXPECT_EQ(e.component, FourCC("clos"));
  EXPECT_EQ(e.event, FourCC("clos"));
}

TEST_F(CommandsTest, ExpectsCompareTheWindowState) {
  OpenTestWindow();
  // An expect that does not hold keeps trying until its timeout, so a short one keeps the failing
  // rows from slowing the test.
  Ok("timeout 0.05");
  // These hold at once in a window just opened. The popup's count of 3 includes the item without a
  // code, and the cell is named by line and column, both from 0.
  const char* hold[] = {
      "expect open tsWN",
      "expect closed cvXX",
      "expect top tsWN",
      "expect opened tsWN 1",
      "expect count tsWN atcs 2",
      "expect count tsWN dist 3",
      "expect cell tsWN atcs 1 1 \"121.800\"",
      "expect text tsWN dist \"------\"",
      "expect checked tsWN auto 1",
      "expect checked tsWN vox1 0",
  };
  for (const char* line : hold) {
    SCOPED_TRACE(line);
    auto r = Run(line);
    EXPECT_TRUE(r.ok) << r.error;
  }
  // A failure has to say what was found instead. A cell is compared as a whole: 121.8 does not
  // match 121.800.
  struct Case {
    const char* line;
    const char* says;
  } fail[] = {
      {"expect closed tsWN", "it is open"},
      {"expect opened tsWN 2", "opened 1 time(s)"},
      {"expect count tsWN atcs 3", "the count is 2"},
      {"expect cell tsWN atcs 1 1 \"121.8\"", "the cell is \"121.800\""},
      {"expect cell tsWN atcs 5 0 \"x\"", "2 line(s)"},
      {"expect text tsWN name \"x\"", "the text is \"\""},
      {"expect checked tsWN auto 0", "it is on"},
      {"expect count cvXX atcs 2", "window cvXX is not open"},
      {"expect notice \"Creating\"", "no such event"},
  };
  for (const auto& c : fail) {
    SCOPED_TRACE(c.line);
    auto r = Run(c.line);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
  // The same text is then recorded as a notice, which satisfies the notice check but not the alert
  // one, since the kind has to match as well.
  Host::Get().output.Add(OutputEvent::Kind::Notice, "Creating Corvalink Window...", 1);
  EXPECT_TRUE(Run("expect notice \"Creating\"").ok);
  EXPECT_FALSE(Run("expect alert \"Creating\"").ok);
}

TEST_F(CommandsTest, ExpectsOfTheWorldSayWhatTheySaw) {
  // With a timeout of zero an unmet check fails without waiting, and the message names the 0
  // seconds.
  Ok("timeout 0");
  // The rows keep two kinds of failure apart: a well-formed check that found nothing says what it
  // saw, while a word that is no number, such as east or two, gets the usage text.
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"expect traffic N1", "expect traffic N1: not met within 0 s (no traffic object)"},
      {"expect trafficcount 2", "(0 traffic objects)"},
      {"expect trafficnear N1 50 8", "(no traffic object \"N1\")"},
      {"expect trafficnear N1 50 east", "usage: expect"},
      {"expect file nothere.txt \"x\"", "(cannot read nothere.txt"},
      {"expect filelines nothere.txt 1 \"x\"", "(cannot read nothere.txt"},
      {"expect filelines sent.log two \"x\"", "usage: expect"},
      {"expect tone nothere.wav 440", "(no samples in \"nothere.wav\")"},
      {"expect tone nothere.wav", "expect tone: bad window 'nothere.wav'"},  // no row of one word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto r = Run(c.line);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
}

TEST_F(CommandsTest, ExpectFilelinesCountsTheLinesHoldingTheText) {
  Ok("timeout 0");
  // Two of the three lines hold $FPA. The number has to match exactly, so asking for 1 fails as
  // well, and 0 is a valid number that means no line holds the text.
  std::string path = WriteFile("sent.log", "$FPA:1\n#TMB:A:hi\n$FPA:1\n");
  Ok("expect filelines " + path + " 2 \"$FPA\"");
  Ok("expect filelines " + path + " 0 \"$FPB\"");
  auto r = Run("expect filelines " + path + " 1 \"$FPA\"");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(std::string::npos, r.error.find("(2 such lines in " + path + ")")) << r.error;
}

TEST_F(CommandsTest, ExpectFramesNamesTheLongestFrameSinceTheLastCheck) {
  g_fake.onIdle = [] {
    if (g_fake.idles.size() == 2) usleep(300000);
  };
  Ok("frames 3");
  auto r = Run("expect frames below 250");
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("expect frames below 250: a call into the plug-in took ", 0), 0u)
      << r.error;
  // A call that slept is told apart from one that computed or waited for a
  // processor: it ran next to nothing of its 300 ms.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      r.error, m,
      std::regex(R"(took (\d+) ms \(running (\d+) ms, waiting for a processor (\d+) ms\))")))
      << r.error;
  EXPECT_GE(std::stol(m[1]), 300);
  EXPECT_LT(std::stol(m[2]) + std::stol(m[3]), 200) << r.error;
  Ok("frames 3");
  Ok("expect frames below 250");  // the long frame was counted once
  for (const char* line : {"expect frames below 0", "expect frames 20", "expect frames below 9 x"})
    EXPECT_NE(Run(line).error.find("usage: expect"), std::string::npos) << line;
}

// The running time is read afresh for each call: a call that computes its
// whole time is told as running, not as blocked.
TEST_F(CommandsTest, ExpectFramesTellsACallThatComputedAsRunning) {
  g_fake.onIdle = [] {
    if (g_fake.idles.size() != 2) return;
    timespec start{}, now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    do clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < 300);
  };
  Ok("frames 3");
  auto r = Run("expect frames below 250");
  ASSERT_FALSE(r.ok);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.error, m, std::regex(R"(\(running (\d+) ms,)"))) << r.error;
  EXPECT_GE(std::stol(m[1]), 295) << r.error;
}

// A stall in an event is a stall of the host thread as much as one in a
// frame: `expect frames below` counts every call into the plug-in.
TEST_F(CommandsTest, ExpectFramesCountsEveryCallIntoThePlugin) {
  OpenTestWindow();
  // Between them these lines reach the plug-in as a button click, a key, a choice in a window's
  // menu and a choice in the menu bar.
  for (const char* line :
       {"click tsWN okBn", "key 68 3", "choose tsWN cnmn conn", "menu Plugins \"Fake Plug\""}) {
    SCOPED_TRACE(line);
    // A check that holds also starts a new measurement, so the stall of the row before does not
    // count in this one.
    Ok("expect frames below 250");  // from here on
    g_fake.onEvent = [] { usleep(300000); };
    Ok(line);
    // The hook is taken away before the check, so that only the command's own call was slow.
    g_fake.onEvent = nullptr;
    auto r = Run("expect frames below 250");
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("expect frames below 250: a call into the plug-in took ", 0), 0u)
        << r.error;
  }
}

TEST_F(CommandsTest, ExpectHistoryMovesPastEachMatchedLine) {
  auto& windows = Host::Get().windows;
  const uint32_t main = FourCC("cvMN"), hist = FourCC("hist");
  ASSERT_EQ(windows.Open(main, dir_ + "/main.win", link_.Handle()), 1);
  // Adds an empty line and then writes its first column, the two steps in which a plug-in fills
  // the history list.
  auto add = [&](const std::string& text) {
    windows.ListAddLine(main, hist);
    windows.ListSetCell(main, hist, windows.ListCount(main, hist) - 1, 0, text);
  };
  add("Added: ABC");
  add("Changed MP distance to: 20");
  add("Added: DEF");
  // A text in the second column must neither be recorded as history nor match the checks for Added
  // below.
  windows.ListSetCell(main, hist, 0, 1, "Added: column 1 is no history");
  Ok("timeout 0.05");
  Ok("expect nohistory \"Removed\"");
  // The first match stops at ABC and the second at DEF. The third check finds nothing after DEF
  // and fails, although two lines hold the text.
  Ok("expect history \"Added:\"");
  Ok("expect history \"Added:\"");
  auto r = Run("expect history \"Added:\"");
  ASSERT_FALSE(r.ok);
  // The error quotes the newest history line, even though the cursor has already passed it.
  EXPECT_NE(r.error.find("last history line \"Added: DEF\""), std::string::npos) << r.error;
  // "Changed" lies before the cursor now.
  Ok("expect nohistory \"Changed\"");
  add("Removed: ABC");
  // The new line lies after the cursor, so the check that held at the start now fails.
  r = Run("expect nohistory \"Removed\"");
  EXPECT_FALSE(r.ok);
  // Each line was printed as it was added.
  EXPECT_TRUE(Printed("[history] Changed MP distance to: 20"));
  EXPECT_TRUE(Printed("[history] Removed: ABC"));
  EXPECT_FALSE(Printed("column 1"));
}

// A flood of history lines, long or short: the record keeps only the
// newest within its bounds, and `expect` still finds what came last and
// moves on from there.
TEST_F(CommandsTest, TheOutputRecordStaysBoundedUnderAFlood) {
  auto& output = Host::Get().output;
  // 20000 long lines carry about 40 MB of text and the short ones about 0.6 MB, so the two cases
  // strain the bounds on size and on number in different ways.
  struct Case {
    const char* name;
    size_t length;
  } cases[] = {{"long lines", 2000}, {"short lines", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is emptied between the cases, and the check that follows has to work on an empty
    // record.
    output.Clear();
    Ok("expect nohistory \"flood\"");
    for (int i = 0; i < 20000; ++i)
      output.Add(OutputEvent::Kind::History,
                 "flood " + std::to_string(i) + " " + std::string(c.length, 'x'));
    output.Add(OutputEvent::Kind::History, "the last line");
    // Receives the position of the oldest event still kept, counted from the first one ever added
    // since the clear.
    size_t first = 0;
    auto kept = output.Events(&first);
    size_t bytes = 0;
    for (auto& e : kept) bytes += e.text.size();
    // Count includes the events that were dropped: 20000 flood lines and the last one.
    EXPECT_EQ(20001u, output.Count());
    EXPECT_LE(kept.size(), Output::kMaxEvents);
    EXPECT_LE(bytes, Output::kMaxBytes);
    // Dropped and kept events add up to the total, so positions in the record stay valid while old
    // events fall out.
    EXPECT_EQ(first + kept.size(), output.Count());
    EXPECT_EQ("the last line", kept.back().text);
    Ok("timeout 0.05");
    // Much of the flood was added and dropped since the last check. The cursor has to cope with
    // positions that no longer exist and still find the newest lines.
    Ok("expect history \"flood 19999 \"");
    Ok("expect history \"the last line\"");
    Ok("expect nohistory \"flood\"");  // all of them lie before the cursor
  }
}

TEST_F(CommandsTest, ExpectHistoryRunsFramesUntilTheLineArrives) {
  auto& windows = Host::Get().windows;
  ASSERT_EQ(windows.Open(FourCC("cvMN"), dir_ + "/main.win", link_.Handle()), 1);
  Ok("timeout 5");
  // The line shows up while the frames run, as a plug-in would write it.
  g_fake.onIdle = [&windows] {
    // A size of 3 means the fourth frame. The line arrives during it and expect stops right after,
    // so four idle calls are counted in the end.
    if (g_fake.idles.size() == 3) {
      windows.ListAddLine(FourCC("cvMN"), FourCC("hist"));
      windows.ListSetCell(FourCC("cvMN"), FourCC("hist"), 0, 0, "Connected");
    }
  };
  Ok("expect history Connected");
  EXPECT_EQ(g_fake.idles.size(), 4u);
}

TEST_F(CommandsTest, FramesAndWorldCommands) {
  Ok("frames 4");
  ASSERT_EQ(g_fake.idles.size(), 4u);
  // The step comes from the rate set in SetUp: 1/200 s, or 5 ms.
  EXPECT_FLOAT_EQ(g_fake.idles[0], 1.0f / 200);

  Ok("fly lat 50.5 lon -8.25 alt 3500 hdg 90 spd 120 vs 500");
  UserAircraft user = Host::Get().world.User();
  // Degrees are stored as arc seconds, so 50.5 becomes 181800. The longitude of -8.25 is first
  // turned into 351.75 and then into 1266300.
  EXPECT_DOUBLE_EQ(user.position.lat, 50.5 * 3600);
  EXPECT_DOUBLE_EQ(user.position.lon, (360 - 8.25) * 3600) << "the host's 0 to 360 degrees";
  EXPECT_DOUBLE_EQ(user.position.alt, 3500);
  // The heading is stored in radians: 90 degrees are half of pi.
  EXPECT_NEAR(user.orientation.y, M_PI / 2, 1e-9);
  EXPECT_DOUBLE_EQ(user.speedKnots, 120);
  EXPECT_DOUBLE_EQ(user.verticalSpeedFpm, 500);

  Ok("fly alt 1000");  // a subset leaves the rest
  user = Host::Get().world.User();
  EXPECT_DOUBLE_EQ(user.position.alt, 1000);
  EXPECT_DOUBLE_EQ(user.position.lat, 50.5 * 3600);

  Ok("com1 121.500");
  Ok("xpdr 7000 6 reply 1");
  user = Host::Get().world.User();
  EXPECT_FLOAT_EQ(user.com1, 121.5f);
  EXPECT_FLOAT_EQ(user.transponderCode, 7000);
  EXPECT_EQ(user.transponderMode, 6);
  EXPECT_EQ(user.replyLight, 1);
}

TEST_F(CommandsTest, WeatherCommandsShowAndExpectTheWorldsWeather) {
  Ok("timeout 0.2");
  // No weather has been loaded yet, so a well-formed check fails too, after the short timeout.
  EXPECT_FALSE(Run("expect weather station EDDF").ok);
  EXPECT_FALSE(Run("expect weather colour EDDF").ok);  // no such field
  EXPECT_FALSE(Run("expect wind 15 1 2 3").ok);        // no such band

  std::string file = WriteFile(
      "metar.txt", "2026/12/17 12:50\r\nEDDF 171250Z 27010KT 9999 FEW023 BKN048 A2991\r\n\r\n");
  ASSERT_TRUE(Host::Get().world.LoadMetarFile(file));
  WeatherRecord record{};
  // The check for wind compares the first three numbers of a band. The fourth, 7, appears only in
  // the printed table.
  record.band[3][0] = 280, record.band[3][1] = 40, record.band[3][2] = -20, record.band[3][3] = 7;
  Host::Get().world.SetWeather(record);

  Ok("expect weather station EDDF");
  Ok("expect weather clouds \"FEW023 BKN048\"");
  Ok("expect weather report 27010KT");
  Ok("expect wind 3 280 40 -20");
  // Only the sign of the third number differs, and the error has to show the values the band
  // really holds.
  auto wrong = Run("expect wind 3 280 40 20");
  EXPECT_FALSE(wrong.ok);
  EXPECT_NE(std::string::npos, wrong.error.find("band 3 holds 280 40 -20")) << wrong.error;

  Ok("weather");
  EXPECT_TRUE(
      Printed("weather: EDDF wind 27010KT visibility 9999 clouds FEW023 BKN048 pressure A2991"));
  EXPECT_TRUE(Printed("band 3 (12000-15000 ft): 280 40 -20 7"));
  // Band 14 is the last one and has no upper limit, which is why asking for band 15 was refused
  // above.
  EXPECT_TRUE(Printed("band 14 (60000 and above ft): 0 0 0 0"));

  Ok("setting Corvalink MetarWebServer 127.0.0.9:8080");
  std::string value;
  // The value is read back from the host's own settings, and its colon and port come through
  // unchanged.
  EXPECT_TRUE(Host::Get().settings.ReadString("Corvalink", "MetarWebServer", value));
  EXPECT_EQ("127.0.0.9:8080", value);
}

TEST(ConsoleText, ControlCharactersBecomePlaceholders) {
  // The first result keeps line breaks, the second is for text that has to stay on one line. A
  // tab, a carriage return and the delete character are replaced in both. A two-byte control
  // character gives one mark, while a cut UTF-8 sequence gives one for each byte left. The
  // literals are split because a hex escape would otherwise take in the digits 31, and the length
  // of 7 carries the text past its zero byte.
  struct Case {
    std::string text, keep, single;
  } cases[] = {
      {"\x1b[2J\x1b]0;x\x07!", "?[2J?]0;x?!", "?[2J?]0;x?!"},
      {"a\nb\r\tc\x7f", "a\nb??c?", "a?b??c?"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9b\xa9", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9b\xa9",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9b\xa9"},  // UTF-8 stays
      {"\xc2\x9b"
       "31m \x9b"
       "31m \xe2\x82",
       "?31m ?31m ??", "?31m ?31m ??"},  // C1, stray, cut
      {std::string("nul\0end", 7), "nul?end", "nul?end"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.keep, ConsoleText(c.text, true));
    EXPECT_EQ(c.single, ConsoleText(c.text, false));
  }
}

TEST_F(CommandsTest, EventsArePrintedAsOneLineWithoutControlCharacters) {
  // The line break inside the text becomes a mark, so the words after it cannot look like an alert
  // on a line of its own.
  Host::Get().output.Add(OutputEvent::Kind::History, "hi\x1b[31m\x07\n[alert] fake");
  ASSERT_FALSE(printed_.empty());
  EXPECT_EQ("[history] hi?[31m??[alert] fake", printed_.back());
  // Text printed directly may span lines, so its line break stays and only the escape is replaced.
  runner_->Print("two\nlines\x1b");
  EXPECT_EQ("two\nlines?", printed_.back());
}

TEST_F(CommandsTest, ScriptStopsAtTheFirstFailureNamingItsLine) {
  OpenTestWindow();
  // Comments and empty lines are passed over, and quit ends the script with success before the
  // unknown command is reached.
  std::string good = WriteFile("good.fly", "# fine\n\nclick tsWN okBn\nquit\nbogus\n");
  EXPECT_EQ(runner_->RunScript(good), 0);
  EXPECT_FALSE(Printed("unknown command"));  // nothing after quit ran

  std::string bad = WriteFile(
      "bad.fly", "click tsWN okBn\ntimeout 0.01\n\nexpect closed tsWN\nclick tsWN okBn\n");
  // Just the first click may add an event.
  size_t before = g_fake.events.size();
  EXPECT_EQ(runner_->RunScript(bad), 1);
  EXPECT_EQ(g_fake.events.size(), before + 1);  // the line after the failure did not run
  EXPECT_TRUE(Printed("bad.fly:4: expect closed tsWN"))
      << (printed_.empty() ? "" : printed_.back());

  // A script that cannot be opened returns the same 1 as one that fails.
  EXPECT_EQ(runner_->RunScript(dir_ + "/missing.fly"), 1);
}

TEST_F(CommandsTest, APlusBeforeTheTextAppendsToTheField) {
  OpenTestWindow();
  // A bare plus is taken off and the rest is added to the field without a blank of its own, so the
  // text before has to end in one if it is wanted. In quotes the plus is ordinary text and the
  // field is replaced.
  struct Case {
    const char* before;
    const char* line;
    const char* after;
  } cases[] = {
      {".msg DEF456 ", "enter tsWN name +hello there", ".msg DEF456 hello there"},
      {".msg DEF456 ", "enter tsWN name + hello", ".msg DEF456 hello"},
      {".msg DEF456 ", "enter tsWN name +", ".msg DEF456 "},
      {"abc", "type tsWN name +def", "abcdef"},
      {".msg DEF456 ", "enter tsWN name \"+1 for that\"", "+1 for that"},  // quoted: as typed
      {".msg DEF456 ", "enter tsWN name hello", "hello"},                  // replaces, as ever
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The field is set straight in the window model before each row, so no row builds on the one
    // before.
    ASSERT_TRUE(Host::Get().windows.UserType(FourCC("tsWN"), FourCC("name"), c.before));
    size_t events = g_fake.events.size();
    Ok(c.line);
    EXPECT_EQ(Host::Get().windows.ControlSnapshot(FourCC("tsWN"), FourCC("name"))->text, c.after);
    // Finds out whether the line begins with enter: that command sends a text event, while type
    // changes the field without telling the plug-in.
    bool entered = std::string(c.line).rfind("enter", 0) == 0;
    ASSERT_EQ(g_fake.events.size(), events + (entered ? 1 : 0));
    if (entered) {
      EXPECT_EQ(LastEvent().event, kEventTextEnter);
    }
  }
}

TEST_F(CommandsTest, StatusShowsRadiosWindowsTrafficSessionAndHistory) {
  const char* mainFile = R"(window cvMN "CorvaLink"
list hist "History"
  column 1024 "History"
text aFrq ""
text modT "Standby"
popup mp__ "Distance"
  item mp10 "10 NM"
  item mp20 "20 NM"
)";
  const char* sessionFile = R"(window cvPS "Peer-to-peer session"
label stLb "* Hosting *"
list plaL "Players"
  column 80 "Players"
  column 600 "IP"
)";
  auto& windows = Host::Get().windows;
  ASSERT_EQ(windows.Open(FourCC("cvMN"), WriteFile("m.win", mainFile), link_.Handle()), 1);
  windows.SetText(FourCC("cvMN"), FourCC("aFrq"), "122.800");
  windows.PopupSelect(FourCC("cvMN"), FourCC("mp__"), FourCC("mp20"));
  for (int i = 1; i <= 7; ++i)
    Host::Get().output.Add(OutputEvent::Kind::History, "line " + std::to_string(i));
  Ok("fly lat 50.5 lon -8.25 alt 3500 hdg -90 spd 120");
  Ok("com1 121.500");
  Ok("xpdr 7000 6");
  WriteFile("b738.cvx", "model");
  std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(dir_);
  ASSERT_NE(Host::Get().world.CreateObject("b738.cvx"), nullptr);
  std::filesystem::current_path(here);

  printed_.clear();
  Ok("status");
  ASSERT_EQ(printed_.size(), 1u);
  std::string glance = printed_[0];
  for (const char* want :
       {"aircraft  lat 50.50000 lon -8.25000  alt 3500 ft  hdg 270  spd 120 kt",
        "\nradio     COM 1 121.500  transponder 7000 mode 6",
        "\nwindows   cvMN \"CorvaLink\" (top)",
        "\nmain      COM 1 \"122.800\"  transponder \"Standby\"  traffic range \"20 NM\"",
        "\ntraffic   1 object(s)", "\nhistory   7 line(s)\n  line 3\n", "\n  line 7"})
    EXPECT_NE(glance.find(want), std::string::npos) << want << " in\n" << glance;
  EXPECT_EQ(glance.find("line 2"), std::string::npos) << glance;  // only the last five
  EXPECT_EQ(glance.find("MERU"), std::string::npos) << glance;    // no session window

  ASSERT_EQ(windows.Open(FourCC("cvPS"), WriteFile("s.win", sessionFile), link_.Handle()), 1);
  windows.ListAddLine(FourCC("cvPS"), FourCC("plaL"));
  windows.ListSetCell(FourCC("cvPS"), FourCC("plaL"), 0, 0, "AAA111");
  windows.ListAddLine(FourCC("cvPS"), FourCC("plaL"));
  windows.ListSetCell(FourCC("cvPS"), FourCC("plaL"), 1, 0, "BBB222");
  printed_.clear();
  Ok("status");
  EXPECT_NE(printed_[0].find("\nMERU      \"* Hosting *\"  players AAA111, BBB222"),
            std::string::npos)
      << printed_[0];
  EXPECT_EQ(Run("status now").error, "usage: status (no arguments)");
}

// status tells the connection, the tuned controller and the map as the
// plug-in last told them in the history.
TEST_F(CommandsTest, StatusTellsTheConnectionTheTunedControllerAndTheMap) {
  using Lines = std::vector<std::string>;
  struct Case {
    Lines history;
    Lines shown;
  } cases[] = {
      {{},
       {"\nnetwork   not connected  callsign ABC123", "\ntuned     none",
        "\nmap       not told yet ('map' asks)"}},
      {{"Connected to 127.0.0.1 as ABC123", "====> switched to UNICOM_CTR on 122.800 (expect ATIS)",
        "====> switched to EDDF_TWR on 119.900 (expect ATIS)", "EDDF_GND moved to 121.700",
        "Live map: http://127.0.0.1:6889/T0K3N/"},
       {"\nnetwork   connected to 127.0.0.1 as ABC123\n", "\ntuned     EDDF_TWR on 119.900\n",
        "\nmap       http://127.0.0.1:6889/T0K3N/\n"}},
      {{"EDDF_TWR moved to 118.700, COM 1 follows", "Connection to the server was lost"},
       {"\nnetwork   not connected (Connection to the server was lost)  callsign ABC123",
        "\ntuned     EDDF_TWR on 118.700\n"}},
  };
  Host::Get().settings.WriteString("Corvalink", "Callsign", "ABC123");
  for (const Case& c : cases) {
    for (const std::string& line : c.history)
      Host::Get().output.Add(OutputEvent::Kind::History, line);
    printed_.clear();
    Ok("status");
    ASSERT_EQ(printed_.size(), 1u);
    for (const std::string& want : c.shown)
      EXPECT_NE(printed_[0].find(want), std::string::npos) << want << " in\n" << printed_[0];
  }
}

// ------------------------------------------------------------ completion

TEST_F(CommandsTest, TabOffersWhatTheCommandsTableRowNames) {
  OpenTestWindow();
  auto& windows = Host::Get().windows;
  ASSERT_EQ(windows.Open(FourCC("cvMN"), dir_ + "/main.win", link_.Handle()), 1);
  windows.ListAddLine(FourCC("tsWN"), FourCC("atcs"));
  windows.ListSetCell(FourCC("tsWN"), FourCC("atcs"), 2, 0, "Lufthansa 400");
  windows.ListAddLine(FourCC("tsWN"), FourCC("atcs"));
  windows.ListSetCell(FourCC("tsWN"), FourCC("atcs"), 3, 0, "EVIL\x1b]0;owned\x07");
  Host::Get().settings.WriteString("Corvalink", "Callsign", "ABC123");
  std::string unused;
  Host::Get().settings.ReadString("Corvalink", "MPDistance", unused);  // asked, never written
  Host::Get().settings.WriteString("Corvalink", "Zulu", "1");          // the pilot's own key
  auto& media = Host::Get().media;
  media.AddMenu(link_.Handle(), FourCC("bar_"), FourCC("plgs"), "Plugins");
  media.AddMenuItem(link_.Handle(), FourCC("bar_"), FourCC("plgs"), FourCC("cvlk"), "CorvaLink");
  media.AddMenuItem(link_.Handle(), FourCC("bar_"), FourCC("plgs"), FourCC("cvl2"), "Corva Map");

  using List = std::vector<std::string>;
  struct Case {
    const char* line;
    List offered;
  } cases[] = {
      {"cl", {"click", "close", "clock"}},
      {"click ts", {"tsWN"}},
      {"click c", {"cvMN"}},
      {"click tsWN ", {"okBn"}},  // only buttons
      {"check tsWN ", {"auto", "vox1", "vox2"}},
      {"type tsWN ", {"name"}},
      {"choose tsWN ", {"cnmn"}},
      {"choose tsWN cnmn ", {"conn"}},
      {"select tsWN dist ", {"------", "mp10", "mp20"}},
      {"pick tsWN atcs E", {"EDDF_TWR", "EDDF_GND"}},  // never the cell with an escape
      {"pick tsWN atcs \"L", {"\"Lufthansa 400\""}},
      {"show tsWN a", {"auto", "atcs", "alti", "altv"}},
      {"help ts", {"tsWN"}},
      {"help cl", {"click", "close", "clock"}},
      {"expect traffic", {"traffic", "trafficnear", "trafficcount"}},
      {"setting Corv", {"Corvalink"}},
      {"setting Corvalink C", {"Callsign"}},
      // Every documented key, before the file has it; the file's own too.
      {"setting Corvalink M", {"MPDistance", "MapPort", "MetarWebServer"}},
      {"setting Corvalink Z", {"Zulu"}},
      {"menu ", {"Plugins"}},
      {"menu Plugins C", {"CorvaLink"}},
      {"menu Plugins \"C", {"\"Corva Map\""}},
      {"menu Other ", {}},
      {"enter tsWN text .m", {".msg", ".mt"}},
      {"type cvMN text .A", {".ATIS", ".ACARS", ".ATC"}},
      {"enter cvMN text hello .m", {}},
      {"click tsWN okBn ", {}},  // nothing after the control
      {"click cvXX ", {}},
      {"fly ", {}},
      {"bogus ", {}},
      {"pick tsWN atcs \"EDDF_TWR\"", {}},  // a closed quote is a finished word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Completion found = CompleteLine(c.line);
    EXPECT_EQ(found.candidates, c.offered);
    std::string line = c.line;
    if (!found.candidates.empty()) {
      EXPECT_EQ(line.compare(found.start, std::string::npos, found.candidates[0], 0,
                             line.size() - found.start),
                0)
          << "the word begins at " << found.start;
    }
  }
  EXPECT_EQ(CompleteLine("").candidates.size(), Commands().size());
  // Every key the plug-in reads is offered.
  const std::vector<std::string> keys = CompleteLine("setting Corvalink ").candidates;
  for (const char* key :
       {kKeyServerIP, kKeyCallsign, kKeyUsername, kKeyPassword, kKeyFirstname, kKeyLastname,
        kKeyHomebase, kKeyAutoPopup, kKeyMPDistance, kKeyAutoWeather, kKeyEnableNATServer,
        kKeyLowAIRes, kKeyLastP2PDirectIP, kKeyMetarWebServer, kKeyMapPort})
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
  EXPECT_EQ(CommonStart({"EDDF_TWR", "EDDF_GND"}), "EDDF_");
  EXPECT_EQ(CommonStart({"tsWN"}), "tsWN");
  EXPECT_EQ(CommonStart({}), "");
}

TEST_F(CommandsTest, TheHistoryKeepsNoPassword) {
  OpenTestWindow();
  // A setting is dropped when its key holds the word password, in capitals or not and also inside
  // a longer key.
  struct Case {
    const char* line;
    bool kept;
  } cases[] = {
      {"type tsWN name ABC123", true},
      {"status", true},
      {"setting Corvalink Callsign ABC123", true},
      {"setting Corvalink Password hunter2", false},
      {"setting Corvalink userpassword hunter2", false},
      {"type cvCN pwd_ hunter2", false},  // the window is not open: it may be a password field
  };
  for (const auto& c : cases) EXPECT_EQ(KeptInHistory(c.line), c.kept) << c.line;
  // The mode turns the open field into a password field, so the same kind of line that was kept
  // above is now left out, for type and for enter.
  Host::Get().windows.SetTextMode(FourCC("tsWN"), FourCC("name"), 1);
  EXPECT_FALSE(KeptInHistory("type tsWN name hunter2"));
  EXPECT_FALSE(KeptInHistory("enter tsWN name hunter2"));
}

// ------------------------------------------------------- the command table

TEST_F(CommandsTest, HelpListsTheTableAndEachCommandExplainsItself) {
  std::vector<std::string> names;
  for (const CommandEntry& entry : Commands()) {
    SCOPED_TRACE(entry.name);
    EXPECT_NE(*entry.help, '\0');
    EXPECT_EQ(std::string(entry.help).find('\n'), std::string::npos);  // one line
    std::vector<Token> example;
    std::string error;
    ASSERT_TRUE(Tokenize(entry.example, &example, &error)) << error;
    ASSERT_FALSE(example.empty());
    EXPECT_EQ(example[0].text, entry.name);
    EXPECT_EQ(FindCommand(entry.name), &entry);  // no name twice
    names.push_back(entry.name);

    printed_.clear();
    Ok(std::string("help ") + entry.name);
    ASSERT_EQ(printed_.size(), 1u);
    EXPECT_EQ(printed_[0].rfind(Usage(entry) + "\n", 0), 0u) << printed_[0];
    EXPECT_NE(printed_[0].find(std::string("e.g. ") + entry.example), std::string::npos);
  }

  printed_.clear();
  Ok("help");
  ASSERT_EQ(printed_.size(), 1u);
  std::vector<std::string> listed;
  std::istringstream lines(printed_[0]);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("  ", 0) == 0) listed.push_back(line.substr(2, line.find(' ', 2) - 2));
  EXPECT_EQ(listed, names);
}

TEST_F(CommandsTest, UsageTextsStayAsScriptsKnowThem) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"choose a", "usage: choose <window> <menu> <item> (four-character codes)"},
      {"pick a", "usage: pick <window> <list> <line>|<cell text>"},
      {"raise", "usage: raise <window>"},
      {"fly zzz 1",
       "fly: unknown item 'zzz'; usage: fly [lat <deg>] [lon <deg>] [alt <ft>] [hdg <deg>] "
       "[spd <kt>] [vs <fpm>]"},
      {"clock 99", "usage: clock <HH:MM> (sim time of day)"},
      {"history 1", "usage: history (no arguments)"},
      {"weather now", "usage: weather (no arguments)"},
      {"setting a", "usage: setting <section> <key> <text>"},
      // Made from the table of checks, as it was written by hand.
      {"expect",
       "usage: expect history|nohistory|seen|notice|alert|sound \"<text>\" | open|closed|top "
       "<window> | opened <window> <n> | count <window> <list> <n> | cell <window> <list> <line> "
       "<column> \"<text>\" | text <window> <control> \"<text>\" | checked <window> <control> 0|1 "
       "| file <path> \"<text>\" | filelines <path> <n> \"<text>\" | traffic <name> [<model "
       "text>] | trafficnear <name> <lat> <lon> | tone <wav> <hz> | weather <field> \"<text>\" | "
       "wind <band> <word 0> <word 1> <word 2> | trafficcount <n> | frames below <ms>"},
      {"nosuch", "unknown command 'nosuch' (try 'help')"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line).error, c.error) << c.line;
  EXPECT_TRUE(Run("quit").quit);
}

TEST_F(CommandsTest, HelpOfAWindowListsItsCodesWithTheirTexts) {
  OpenTestWindow();
  printed_.clear();
  Ok("help tsWN");
  ASSERT_EQ(printed_.size(), 1u);
  const std::string& text = printed_[0];
  // The list is shown by its column title, and the items of popups and menus stand indented under
  // their control with code and text.
  for (const char* want :
       {"window tsWN \"Test window\"", "\n  check auto \"Automatic\"", "\n  popup dist",
        "\n      mp20 \"20 NM\"", "\n  list atcs \"Callsign\"", "\n  button okBn \"OK\"",
        "\n  menu cnmn \"Connection\"", "\n      conn \"Connect\""})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;

  // A window that is not open is read from its file in the root.
  Host::Get().windows.Close(FourCC("tsWN"));
  // The closed window is looked up from the working directory, so it moves to the folder that
  // holds test.win.
  std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(dir_);
  printed_.clear();
  auto closed = Run("help tsWN");
  // Put back before the ASSERT, which would leave the test on a failure and let later tests run in
  // the wrong directory.
  std::filesystem::current_path(here);
  ASSERT_TRUE(closed.ok) << closed.error;
  EXPECT_NE(printed_.back().find("\n  button okBn \"OK\""), std::string::npos) << printed_.back();
  EXPECT_NE(printed_.back().find("(not open)"), std::string::npos);

  // A word of four letters could be a window's code, so the error says that neither a command nor
  // a window was found.
  EXPECT_EQ(Run("help zzzz").error, "help: no command or window \"zzzz\" (try 'help')");
  EXPECT_EQ(Run("help a b").error, "usage: help [<command> | <window>]");
}

}  // namespace
}  // namespace flyhost
