// The list of shown pilots: order, duplicates, removal, the pilot pop-up and
// the countdown that drops silent pilots.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "plugin/HostApi.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/Limits.h"
#include "traffic/PilotList.h"

namespace {

constexpr uint32_t kMain = FourCC("cvMN");

// Counts the pop-up rebuilds (each one starts by clearing the pop-up) and
// the items added, so that a pop-up filled whole on every change shows.
int s_popupRebuilds = 0;
int s_popupItemsAdded = 0;
hostfn::PopupClear s_realPopupClear = nullptr;
hostfn::PopupAddItem s_realPopupAddItem = nullptr;
void CountingPopupClear(uint32_t window, uint32_t control) {
  if (window == kMain && control == FourCC("spMg")) ++s_popupRebuilds;
  s_realPopupClear(window, control);
}
void CountingPopupAddItem(uint32_t window, uint32_t control, uint32_t item, const char* text) {
  if (window == kMain && control == FourCC("spMg")) ++s_popupItemsAdded;
  s_realPopupAddItem(window, control, item, text);
}

class PilotListTest : public corvatest::PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    ChoosePluginMenu();  // the main window holds the pilot pop-up
  }

  // A record with an aircraft; a peer id other than -1 makes it a peer's.
  CPilot* Make(const char* callsign, int32_t peerId = -1, int32_t countdown = 8) {
    CPilot* pilot = new CPilot(callsign, countdown);
    // A host object is made for the record, so that TrafficCount shows whether the aircraft was
    // taken down along with it.
    pilot->SetAircraft(HostCreateObject("cvmd\\C172.cvx"));
    EXPECT_TRUE(pilot->HasAircraft());
    pilot->SetPeerId(peerId);
    return pilot;
  }
  CPilot* AddNew(const char* callsign, int32_t peerId = -1, int32_t countdown = 8) {
    CPilot* pilot = Make(callsign, peerId, countdown);
    // Getting the same pointer back means that this record itself was listed; for a duplicate Add
    // returns the older one.
    EXPECT_EQ(pilot, g_pilotList.Add(pilot));
    return pilot;
  }

  std::vector<std::string> Callsigns() {
    std::vector<std::string> out;
    for (int i = 0; i < g_pilotList.Count(); ++i) out.push_back(g_pilotList.At(i)->callsign);
    return out;
  }
  // The pop-up as the next frame leaves it; each item's id is its place.
  std::vector<std::string> Popup() {
    Idle(0);
    std::vector<std::string> out;
    auto popup = host().windows.ControlSnapshot(kMain, FourCC("spMg"));
    if (popup)
      for (auto& item : popup->items) {
        EXPECT_EQ(out.size(), item.id) << item.text;
        out.push_back(item.text);
      }
    return out;
  }
  size_t TrafficCount() { return host().world.Traffic().size(); }

  using Names = std::vector<std::string>;
};

}  // namespace

TEST_F(PilotListTest, FindAddsInOrderAndTheLastMatchWins) {
  EXPECT_EQ(nullptr, g_pilotList.Find("ABC123"));
  EXPECT_EQ(nullptr, g_pilotList.Find(nullptr));
  CPilot* a = AddNew("ABC123");
  CPilot* b = AddNew("DEF456");
  CPilot* c = AddNew("GHI789");
  EXPECT_EQ((Names{"ABC123", "DEF456", "GHI789"}), Callsigns());
  EXPECT_EQ((Names{"------", "ABC123", "DEF456", "GHI789"}), Popup());
  EXPECT_EQ(a, g_pilotList.Find("ABC123"));
  EXPECT_EQ(b, g_pilotList.Find("DEF456"));
  EXPECT_EQ(c, g_pilotList.Find("GHI789"));
  EXPECT_EQ(nullptr, g_pilotList.Find("abc123")) << "case matters";
  EXPECT_EQ(nullptr, g_pilotList.Find("ABC12"));

  // Long callsigns are kept cut at 35 characters.
  std::string longName(50, 'X');
  CPilot* cut = AddNew(longName.c_str());
  EXPECT_EQ(35u, std::string(cut->callsign).size());
  EXPECT_EQ(cut, g_pilotList.Find(longName.substr(0, 35).c_str()));
}

TEST_F(PilotListTest, DuplicateAddMovesTheListedRecordAndDropsTheNewOne) {
  CPilot* listed = AddNew("ABC123");
  AddNew("DEF456");
  CPilot* again = Make("ABC123");
  again->position = {1, 2, 3};
  again->orientation = {0.1, 0.2, 0.3};
  ASSERT_EQ(3u, TrafficCount());

  // Add takes over the record it is given. Here it copies position and orientation to the listed
  // one, drops the new one and returns the old, so the pointer again must not be used after this.
  EXPECT_EQ(listed, g_pilotList.Add(again));
  EXPECT_EQ(2, g_pilotList.Count());
  EXPECT_EQ(3.0, listed->position.alt);
  EXPECT_EQ(2.0, listed->position.lon);
  EXPECT_EQ(0.2, listed->orientation.y);
  EXPECT_EQ(0.3, listed->orientation.z);
  EXPECT_EQ(2u, TrafficCount()) << "the new record's aircraft must not stay behind";
  EXPECT_EQ((Names{"------", "ABC123", "DEF456"}), Popup());
}

TEST_F(PilotListTest, AFullListRefusesTheAddAndDestroysTheNewRecord) {
  // These records have no aircraft, so the zero traffic count further down shows that the aircraft
  // of EXTRA went with its record.
  for (int i = 0; i < corvatest::kPilotLimit; ++i) {
    std::string callsign = "P" + std::to_string(i);
    ASSERT_NE(nullptr, g_pilotList.Add(new CPilot(callsign.c_str(), 8)));
  }
  CPilot* extra = Make("EXTRA");
  EXPECT_EQ(nullptr, g_pilotList.Add(extra));
  EXPECT_EQ(corvatest::kPilotLimit, g_pilotList.Count());
  EXPECT_EQ(nullptr, g_pilotList.Find("EXTRA"));
  EXPECT_EQ(0u, TrafficCount());
  // A listed callsign still finds its record on a full list.
  CPilot* again = new CPilot("P7", 8);
  // A listed callsign is found before the limit counts, so Add returns the record of P7 instead of
  // null.
  EXPECT_EQ(g_pilotList.Find("P7"), g_pilotList.Add(again));
  g_pilotList.Clear(true);
  EXPECT_EQ(0, g_pilotList.Count());
}

TEST_F(PilotListTest, RemoveTakesNetworkPilotsOnly) {
  CPilot* a = AddNew("ABC123");
  CPilot* peer = AddNew("PEER01", 3);
  AddNew("DEF456");
  ASSERT_EQ(3u, TrafficCount());

  // A peer id other than -1 keeps a record from Remove, because it belongs to the peer code until
  // the id is set back to -1.
  g_pilotList.Remove(peer);
  EXPECT_EQ((Names{"ABC123", "PEER01", "DEF456"}), Callsigns());
  EXPECT_EQ(3u, TrafficCount());
  g_pilotList.Remove(nullptr);
  EXPECT_EQ(3, g_pilotList.Count());

  g_pilotList.Remove(a);
  EXPECT_EQ((Names{"PEER01", "DEF456"}), Callsigns());
  EXPECT_EQ((Names{"------", "PEER01", "DEF456"}), Popup());
  EXPECT_EQ(2u, TrafficCount());
  EXPECT_EQ(nullptr, g_pilotList.At(2)) << "the freed slot is cleared";

  // Once the peer code hands it back, it goes.
  peer->SetPeerId(-1);
  g_pilotList.Remove(peer);
  EXPECT_EQ((Names{"DEF456"}), Callsigns());
  EXPECT_EQ(1u, TrafficCount());
}

TEST_F(PilotListTest, ClearKeepsThePeersInTheirOrderUnlessAll) {
  AddNew("NET1");
  AddNew("PEERA", 0);
  AddNew("NET2");
  AddNew("NET3");
  AddNew("PEERB", 1);
  AddNew("NET4");
  AddNew("PEERC", 2);

  // Network pilots stand before, between and after the peers, so closing the gaps must neither
  // skip one nor change the order.
  g_pilotList.Clear(false);
  EXPECT_EQ((Names{"PEERA", "PEERB", "PEERC"}), Callsigns());
  EXPECT_EQ((Names{"------", "PEERA", "PEERB", "PEERC"}), Popup());
  EXPECT_EQ(3u, TrafficCount());
  EXPECT_EQ(nullptr, g_pilotList.At(3));

  // The host's traffic reset does the same.
  AddNew("NET5");
  TrafficReset();
  EXPECT_EQ((Names{"PEERA", "PEERB", "PEERC"}), Callsigns());

  g_pilotList.Clear(true);
  EXPECT_EQ(0, g_pilotList.Count());
  EXPECT_EQ(0u, TrafficCount());
  EXPECT_EQ((Names{"------"}), Popup());
}

TEST_F(PilotListTest, CountdownRunsOutOnTheNinthCallAndStaysAtZero) {
  // Eight calls bring 8 down to 0 and return false; only a call that finds 0 returns true, so the
  // ninth is the first to do so.
  CPilot pilot("ABC123", 8);
  for (int i = 1; i <= 8; ++i) EXPECT_FALSE(pilot.CountDown()) << "call " << i;
  EXPECT_EQ(0, pilot.countdown);
  EXPECT_TRUE(pilot.CountDown());
  EXPECT_EQ(0, pilot.countdown);
  EXPECT_TRUE(pilot.CountDown());
  EXPECT_EQ(0, pilot.countdown);
}

TEST_F(PilotListTest, SilentNetworkPilotsGoAfterNineReportsPeersNever) {
  AddNew("ABC123");
  CPilot* fresh = AddNew("DEF456");
  // The peer starts at 0, where a network pilot would go at the first step; its peer id alone
  // keeps it.
  AddNew("PEER01", 4, 0);
  ASSERT_EQ(3u, TrafficCount());

  // After eight steps ABC123 stands at 0 but is still listed. The report then refreshes DEF456, so
  // the ninth step takes ABC123 alone.
  for (int i = 0; i < 8; ++i) g_pilotList.TickCountdowns();
  EXPECT_EQ(3, g_pilotList.Count());
  fresh->Update({0, 0, 0}, 0, 0, 0, 0);  // a report refreshes the countdown

  g_pilotList.TickCountdowns();
  EXPECT_EQ((Names{"DEF456", "PEER01"}), Callsigns());
  EXPECT_EQ("Removing acft: ABC123 (not responding)", LastHistoryLine());
  EXPECT_EQ(2u, TrafficCount());
  EXPECT_EQ((Names{"------", "DEF456", "PEER01"}), Popup());

  // Twenty steps without a report are more than DEF456 can last, and the peer outlives them.
  for (int i = 0; i < 20; ++i) g_pilotList.TickCountdowns();
  EXPECT_EQ((Names{"PEER01"}), Callsigns());
  EXPECT_EQ("Removing acft: DEF456 (not responding)", LastHistoryLine());
  EXPECT_EQ(1u, TrafficCount());
}

TEST_F(PilotListTest, PeerStateMovesTheAircraftButNotTheRecord) {
  CPilot* peer = AddNew("PEER01", 2, 0);
  peer->position = {10, 20, 30};
  wire::DPPositionMsg message{};
  message.orientation = {0.1, 1.5, -0.2};
  message.motion = {5, 6, 7};
  message.position = {1000, 2000, 3000};
  peer->ApplyPeerState(message);
  auto traffic = host().world.Traffic();
  ASSERT_EQ(1u, traffic.size());
  EXPECT_EQ(2000, traffic[0].position.lon);
  EXPECT_EQ(1.5, traffic[0].orientation.y);
  EXPECT_EQ(7, traffic[0].motion.z);
  EXPECT_EQ(30, peer->position.alt);
  EXPECT_EQ(0, peer->orientation.y);

  peer->DestroyAircraft();
  EXPECT_FALSE(peer->HasAircraft());
  EXPECT_EQ(0u, TrafficCount());
  peer->ApplyPeerState(message);  // without aircraft: nothing
  peer->DestroyAircraft();
}

TEST_F(PilotListTest, ThePopupAddsOnlyNewcomersAtMostOnceAFrame) {
  s_realPopupClear = reinterpret_cast<hostfn::PopupClear>(g_hostTable.slot[kSlotPopupClear]);
  g_hostTable.slot[kSlotPopupClear] = reinterpret_cast<void*>(&CountingPopupClear);
  s_realPopupAddItem = reinterpret_cast<hostfn::PopupAddItem>(g_hostTable.slot[kSlotPopupAddItem]);
  g_hostTable.slot[kSlotPopupAddItem] = reinterpret_cast<void*>(&CountingPopupAddItem);
  Idle(0);  // the new main window's pop-up
  CPilot* peer = AddNew("PEER01", 3, 0);
  AddNew("QUIET", -1, 0);  // runs out at the next step
  Idle(0);
  s_popupRebuilds = 0;

  struct Case {
    const char* what;
    std::function<void()> change;
    int rebuilds;
    int itemsAdded;
    Names popup;
  } cases[] = {
      {"nothing", [] {}, 0, 0, {"------", "PEER01", "QUIET"}},
      {"adds",
       [&] {
         for (const char* c : {"A1", "A2", "A3"}) AddNew(c);
       },
       0,
       3,
       {"------", "PEER01", "QUIET", "A1", "A2", "A3"}},
      {"what changes nothing",
       [&] {
         g_pilotList.Add(Make("A2"));  // listed already
         g_pilotList.Remove(peer);
         g_pilotList.Remove(nullptr);
         g_pilotList.Find("A1");
       },
       0,
       0,
       {"------", "PEER01", "QUIET", "A1", "A2", "A3"}},
      {"a step that drops one, a remove and an add",
       [&] {
         g_pilotList.TickCountdowns();
         g_pilotList.Remove(g_pilotList.Find("A1"));
         AddNew("B1");
       },
       1,
       5,
       {"------", "PEER01", "A2", "A3", "B1"}},
      {"a step that drops none",
       [&] { g_pilotList.TickCountdowns(); },
       0,
       0,
       {"------", "PEER01", "A2", "A3", "B1"}},
      {"the main window made anew",
       [&] {
         HostCloseWindow(kMain);
         Event(kMain, FourCC("clos"), FourCC("clos"));
         ChoosePluginMenu();
       },
       1,
       5,
       {"------", "PEER01", "A2", "A3", "B1"}},
      {"clear", [&] { g_pilotList.Clear(false); }, 1, 2, {"------", "PEER01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_popupRebuilds = 0;
    s_popupItemsAdded = 0;
    c.change();
    Idle(0);
    Idle(0);  // a second frame finds nothing new
    EXPECT_EQ(c.rebuilds, s_popupRebuilds);
    EXPECT_EQ(c.itemsAdded, s_popupItemsAdded);
    EXPECT_EQ(c.popup, Popup());
  }
  g_hostTable.slot[kSlotPopupClear] = reinterpret_cast<void*>(s_realPopupClear);
  g_hostTable.slot[kSlotPopupAddItem] = reinterpret_cast<void*>(s_realPopupAddItem);
}

// The window is told the callsigns with the list lock held, so the peer code's
// threads cannot free a record while its callsign is being shown.
std::vector<std::string> s_told;
bool s_lockedWhileTold = false;
void RecordPopup(const std::vector<const char*>& callsigns, size_t kept) {
  bool taken = false;
  std::thread other([&] {
    taken = g_pilotList.Lock().TryEnter();
    if (taken) g_pilotList.Lock().Leave();
  });
  other.join();
  s_lockedWhileTold = !taken;
  s_told.resize(kept);  // what the pop-up shows: its kept first items, then these
  s_told.insert(s_told.end(), callsigns.begin(), callsigns.end());
}

TEST_F(PilotListTest, ThePopupIsToldTheCallsignsUnderTheListLock) {
  // The hook is a global, so the function in place is kept and put back at the end.
  auto shown = g_onPilotPopupChanged;
  g_onPilotPopupChanged = &RecordPopup;
  CPilot* a = AddNew("ABC123");
  AddNew("PEER01", 3);
  AddNew("DEF456");
  struct Case {
    const char* what;
    std::function<void()> change;
    Names told;
  } cases[] = {
      {"adds", [] {}, {"ABC123", "PEER01", "DEF456"}},
      {"remove", [&] { g_pilotList.Remove(a); }, {"PEER01", "DEF456"}},
      {"clear", [] { g_pilotList.Clear(false); }, {"PEER01"}},
      {"clear all", [] { g_pilotList.Clear(true); }, {}},
  };
  // The first change is empty: the three adds above have not had a frame yet and are told in this
  // one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A mark that differs from each expected list: clear all tells an empty one, and an empty
    // start would hide a missing call.
    s_told = {"not told"};
    s_lockedWhileTold = false;
    c.change();
    Idle(0);
    EXPECT_EQ(c.told, s_told);
    EXPECT_TRUE(s_lockedWhileTold);
  }
  g_onPilotPopupChanged = shown;
}

// The index by callsign forgets a record as the list does: a pilot heard
// again after it went is a new record, never the freed one.
TEST_F(PilotListTest, APilotThatWentIsNewWhenAddedAgain) {
  // These four ways out of the list must each clear the callsign index as well. If one forgot,
  // Find would return a freed record, and Add would take the new one for a duplicate.
  struct Case {
    const char* what;
    std::function<void(CPilot*)> drop;
  } cases[] = {
      {"remove", [](CPilot* p) { g_pilotList.Remove(p); }},
      {"clear", [](CPilot*) { g_pilotList.Clear(false); }},
      {"clear all", [](CPilot*) { g_pilotList.Clear(true); }},
      {"silent",
       [](CPilot*) {
         // Eight steps bring the countdown from 8 to 0 and the ninth drops the record.
         for (int i = 0; i < 9; ++i) g_pilotList.TickCountdowns();
       }},
  };
  const std::string longName(50, 'L');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& callsign : {std::string("ABC123"), longName}) {
      CPilot* first = AddNew(callsign.c_str());
      AddNew("OTHER");
      c.drop(first);
      // The index must go by the callsign as the record keeps it, so the name of 50 characters is
      // looked up cut to 35.
      const std::string kept = RecordCallsign(callsign);
      EXPECT_EQ(nullptr, g_pilotList.Find(kept.c_str()));
      CPilot* again = Make(callsign.c_str());
      again->position = {7, 8, 9};
      EXPECT_EQ(again, g_pilotList.Add(again)) << "taken as a new record";
      EXPECT_EQ(again, g_pilotList.Find(kept.c_str()));
      // A lookup does not cut the name: the full 50 characters match no record that keeps 35. For
      // the short callsign the letter case is checked instead.
      EXPECT_EQ(nullptr, g_pilotList.Find(callsign.size() > 35 ? callsign.c_str() : "abc123"));
      g_pilotList.Clear(true);
    }
  }
  EXPECT_EQ(0u, TrafficCount());
}

// A full list's index is crowded: records whose callsigns share a slot lie
// side by side. Removing some, in no order, must leave every other one
// found, find none of the removed, and take them back as new records.
TEST_F(PilotListTest, ACrowdedIndexFindsEveryRecordAfterRemovals) {
  std::vector<CPilot*> added;
  for (int i = 0; i < corvatest::kPilotLimit; ++i)
    added.push_back(g_pilotList.Add(new CPilot(("P" + std::to_string(i)).c_str(), 8)));
  std::vector<bool> removed(added.size());
  for (size_t k = 0; k < added.size() / 3; ++k) {
    const size_t i = (k * 7919) % added.size();  // a spread, unordered choice
    if (removed[i]) continue;
    removed[i] = true;
    g_pilotList.Remove(added[i]);
  }
  for (size_t i = 0; i < added.size(); ++i) {
    const std::string callsign = "P" + std::to_string(i);
    ASSERT_EQ(removed[i] ? nullptr : added[i], g_pilotList.Find(callsign.c_str())) << callsign;
  }
  for (size_t i = 0; i < added.size(); ++i) {
    if (!removed[i]) continue;
    const std::string callsign = "P" + std::to_string(i);
    CPilot* again = new CPilot(callsign.c_str(), 8);
    ASSERT_EQ(again, g_pilotList.Add(again)) << callsign;
    ASSERT_EQ(again, g_pilotList.Find(callsign.c_str())) << callsign;
  }
  EXPECT_EQ(corvatest::kPilotLimit, g_pilotList.Count());
  g_pilotList.Clear(true);
}
