// The history list and the two sound alerts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "tests/support/PluginFixture.h"

using flyhost::OutputEvent;

namespace {
// Sends texts through ShowMessage and the alert functions, then reads back the history list, the
// window on top and the recorded outputs. Most tests open the main window first, because a message
// sent while it is closed is dropped. The opening itself puts two lines into the list, an empty
// one and the greeting, and the line counts below include them.
constexpr uint32_t kMain = FourCC("cvMN");
constexpr uint32_t kHist = FourCC("hist");

class HistoryTest : public corvatest::PluginFixture {
 protected:
  // Raises the aircraft window afterwards, so that the main window does not start on top.
  void OpenMain() {
    ChoosePluginMenu();
    host().windows.Raise(FourCC("cvAC"));
  }
};
}  // namespace

TEST_F(HistoryTest, CapKeepsTheEmptyLineAndTwoHundredMessages) {
  OpenMain();  // line 0 and "Please choose your aircraft now"
  for (int i = 2; i <= 200; ++i) ShowMessage(("message " + std::to_string(i)).c_str());
  ASSERT_EQ(201u, History().size());
  ShowMessage("newest");
  auto lines = History();
  ASSERT_EQ(201u, lines.size());
  EXPECT_EQ("", lines[0]);
  EXPECT_EQ("message 2", lines[1]) << "the oldest message went";
  EXPECT_EQ("newest", lines.back());
  // Index 200 is the last of 201 lines: the list has scrolled to the newest message.
  EXPECT_EQ(200, host().windows.ControlSnapshot(kMain, kHist)->shownLine);
}

TEST_F(HistoryTest, FormattingAndItsLimits) {
  OpenMain();
  // Without an argument the text is not a format, so its % signs must come through unread.
  ShowMessage("100% sure %s %d");
  EXPECT_EQ("100% sure %s %d", LastHistoryLine());
  ShowMessage("Added: %s", "ABC123");
  EXPECT_EQ("Added: ABC123", LastHistoryLine());
  std::string longText(400, 'x');
  // The formatted path keeps 259 of the 400 characters. The same text without an argument, below,
  // arrives with all 400.
  ShowMessage("%s", longText.c_str());
  EXPECT_EQ(std::string(259, 'x'), LastHistoryLine());
  ShowMessage(longText.c_str());
  EXPECT_EQ(longText, LastHistoryLine()) << "an unformatted text goes to the host whole";
}

TEST_F(HistoryTest, ControlCharactersShowAsPlaceholders) {
  OpenMain();
  // One '?' stands for one control character, 0x7f included, so the length does not change. The
  // bytes 0xc3 and 0xa9 are negative where char is signed; a plain "less than 32" test would
  // wrongly replace them.
  struct Case {
    std::string text;
    const char* argument;
    std::string shown;
  } cases[] = {
      {"\x1b[2J\x1b]0;owned\x07"
       "bell",
       nullptr, "?[2J?]0;owned?bell"},
      {"From %s", "A\rB\nC\tD\x7f", "From A?B?C?D?"},
      {"caf\xc3\xa9 100%", nullptr, "caf\xc3\xa9 100%"},  // text stays as it is
  };
  for (const Case& c : cases) {
    ShowMessage(c.text.c_str(), c.argument);
    EXPECT_EQ(c.shown, LastHistoryLine());
  }
}

TEST_F(HistoryTest, MessagesWhileTheWindowIsClosedAreLost) {
  EXPECT_EQ(0, ShowMessage("lost"));
  OpenMain();
  EXPECT_FALSE(HistoryContains("lost"));
}

// The live map reads the history beside the window: a new window's empty
// history is its empty history too.
TEST_F(HistoryTest, ANewMainWindowStartsTheReadersCopyEmptyToo) {
  OpenMain();
  for (bool exit : {false, true}) {
    SCOPED_TRACE(exit ? "after exit" : "after a close");
    ShowMessage("from the last window");
    if (exit) {
      Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("exit"));
    } else {
      host().windows.Close(kMain);  // as the person closes it
      Event(kMain, FourCC("clos"), FourCC("clos"));
    }
    OpenMain();
    std::vector<HistoryLine> lines;
    uint64_t shown = 0;
    RecentHistory(lines, shown);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("Please choose your aircraft now", lines[0].text);
  }
}

// Under the cap, so that a lost or doubled line shows: each thread's lines
// are all there, once each and in the order it wrote them.
TEST_F(HistoryTest, ManyThreadsLoseAndDoubleNoLine) {
  OpenMain();  // line 0 and "Please choose your aircraft now"
  // 4 threads times 49 lines plus the 2 from the opening make 198, below the cap of 201, so no
  // line is pushed out by design.
  constexpr int kThreads = 4, kEach = 49;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &ready] {
      // All start together, so that the writes overlap.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kEach; ++i)
        ShowMessage(("thread " + std::to_string(t) + " line " + std::to_string(i)).c_str());
    });
  for (auto& th : threads) th.join();
  auto lines = History();
  ASSERT_EQ(size_t(2 + kThreads * kEach), lines.size());
  EXPECT_EQ("", lines[0]);
  EXPECT_EQ("Please choose your aircraft now", lines[1]);
  // The line number expected next from each thread. After a lost line the number read is ahead of
  // it, after a doubled one it is behind.
  int next[kThreads] = {};
  for (size_t at = 2; at < lines.size(); ++at) {
    int t = -1, i = -1;
    ASSERT_EQ(2, std::sscanf(lines[at].c_str(), "thread %d line %d", &t, &i)) << lines[at];
    ASSERT_TRUE(t >= 0 && t < kThreads) << lines[at];
    EXPECT_EQ(next[t], i) << "line " << at << " of thread " << t;
    next[t] = i + 1;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(kEach, next[t]) << "thread " << t;
}

TEST_F(HistoryTest, FirstAttentionSoundOnlyLoadsIt) {
  // The first call leaves no sound event; the two calls after it give the two events expected at
  // the end.
  PlayAttentionSound();
  EXPECT_TRUE(Outputs(OutputEvent::Kind::Sound).empty());
  PlayAttentionSound();
  PlayAttentionSound();
  EXPECT_EQ((std::vector<std::string>{"ATTN.WAV", "ATTN.WAV"}), Outputs(OutputEvent::Kind::Sound));
}

TEST_F(HistoryTest, MissingSoundIsRetriedAtEveryCall) {
  ASSERT_EQ(0, std::remove("ATTN.WAV"));
  PlayAttentionSound();
  PlayAttentionSound();
  EXPECT_TRUE(Outputs(OutputEvent::Kind::Sound).empty());
  // Another sound file takes the missing name. The next call then loads it and only the one after
  // that plays, which makes one sound.
  std::rename("MYATTN.WAV", "ATTN.WAV");
  PlayAttentionSound();
  PlayAttentionSound();
  EXPECT_EQ(1u, Outputs(OutputEvent::Kind::Sound).size());
}

TEST_F(HistoryTest, PersonalAlertRaisesOnlyWithAutoPopup) {
  OpenMain();
  struct Case {
    bool stored;
    int value;
    bool raises;
  };
  // The order matters: the first case needs the setting still unwritten, and a value once written
  // stays for the cases after it. Both 1 and 2 count as on.
  for (const Case& c :
       {Case{false, 0, false}, Case{true, 0, false}, Case{true, 2, true}, Case{true, 1, true}}) {
    if (c.stored) host().settings.WriteInt("Corvalink", "AutoPopup", c.value);
    // Put on top before each alert, so that the main window can only be there because the alert
    // raised it.
    host().windows.Raise(FourCC("cvAC"));
    PersonalAlert();
    EXPECT_EQ(c.raises ? kMain : FourCC("cvAC"), host().windows.TopWindow())
        << "stored " << c.stored << " value " << c.value;
  }
  EXPECT_EQ(3u, Outputs(OutputEvent::Kind::Sound).size()) << "first alert loads, then plays";
  EXPECT_EQ("MYATTN.WAV", Outputs(OutputEvent::Kind::Sound).back());
}

TEST_F(HistoryTest, FatalMemoryErrorIsAnAlert) {
  ShowFatalMemoryError();
  EXPECT_EQ((std::vector<std::string>{"CorvaLink : Fatal Memory Allocation Error, Please Close "
                                      "Fly! NOW and free some resources ! "}),
            Outputs(OutputEvent::Kind::Alert));
}
