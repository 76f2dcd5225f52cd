// The other pilots shown as aircraft: one CPilot per network pilot or peer,
// all held by the single CPilotList.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/CriticalSection.h"
#include "traffic/Pilot.h"

// The records stay in the order they were added; an index by callsign sits
// beside them, so that a lookup does not walk the list. A listed record's
// callsign never changes.
class CPilotList {
 public:
  // Room for a busy area as the live map shows it (5000 pilots and more).
  static constexpr int kCapacity = 10000;

  CPilotList() = default;
  ~CPilotList();  // frees the records; the host's objects go with the host
  CPilotList(const CPilotList&) = delete;
  CPilotList& operator=(const CPilotList&) = delete;

  // The record with exactly this callsign (as a record keeps it), or null.
  CPilot* Find(const char* callsign);
  // Takes the record. A listed callsign gets the new position and
  // orientation and the new record is destroyed; a full list destroys it
  // too. Returns the listed record of the callsign, null when full.
  CPilot* Add(CPilot* pilot);
  // Removes and destroys a network pilot; a peer aircraft stays.
  void Remove(CPilot* pilot);
  // Removes the network pilots, or every record when all is true; the
  // refused pilots (below) are forgotten too.
  void Clear(bool all);
  // Back to the empty list of a fresh load: every record is freed without a
  // word to the host, whose objects are gone already (tests, between cases).
  void Reset();
  // A pilot the full list could not take. Each callsign counts once until
  // the list is cleared (at every disconnect); the next TickCountdowns tells
  // the newly refused in one history line.
  void NoteRefused(const char* callsign);
  // After each own report: counts every record down and drops the network
  // pilots that stopped reporting.
  void TickCountdowns();
  // Tells g_onPilotPopupChanged, under the lock, the callsigns the pop-up
  // lacks in list order: only the new ones when pilots were only added since
  // the last time, else all of them.
  void RefreshPilotPopup();
  // The changes above only mark the pop-up; the frame brings it up to date
  // once. This one tells the pop-up whole (a new window's is empty).
  void MarkPopupChanged() {
    popupWhole_ = true;
    popupChanged_ = true;
  }
  void RefreshPilotPopupIfChanged();

  int32_t Count();
  CPilot* At(int32_t index);  // null outside the list
  platform::CriticalSection& Lock() { return lock_; }

  // For a reader that keeps its own copy of the records (the live map): the
  // layout changes whenever records go, a listed one is taken over or turns
  // peer or network pilot; a record that comes is added at the end. While it
  // stays, the records the host thread's handlers changed are noted, each
  // once, and handed over by TakeChanged. Records changed any other way are
  // not noted.
  uint32_t Layout() const { return layout_; }
  // Host thread, after changing a listed record.
  void NoteChanged(CPilot* pilot) {
    if (pilot->changeNoted || layout_ != changesLayout_) return;
    pilot->changeNoted = true;
    changed_.push_back(pilot->listIndex.load(std::memory_order_relaxed));
  }
  // Host thread, lock held: seen(index, record) for each record noted since
  // the last call, which the layout then was too; false when it moved since
  // (nothing is handed over, take the whole list). Notes from now on.
  template <typename Seen>
  bool TakeChanged(uint32_t layout, Seen&& seen) {
    if (layout != layout_ || changesLayout_ != layout_) {
      ForgetChanges();
      return false;
    }
    for (int32_t index : changed_) {
      pilots_[index]->changeNoted = false;
      seen(index, *pilots_[index]);
    }
    changed_.clear();
    return true;
  }
  // Host thread, lock held: nothing noted, noting from the layout now on
  // (after reading the whole list).
  void ForgetChanges();
  // A peer's id on a listed record (the list's lock is taken).
  void SetPeerId(CPilot* pilot, int32_t id);

 private:
  // Takes every record that wants() out in one pass, keeping the order of
  // the others; returns them from the last to the first. Caller holds the lock.
  template <typename Want>
  std::vector<CPilot*> Detach(Want&& wants);

  CPilot* pilots_[kCapacity] = {};
  int32_t count_ = 0;
  // The listed records by their own callsigns (set once, when made), open
  // addressed with a slot for every record at a load of at most 0.62: a
  // look-up copies no key and adding a record allocates nothing (a node a
  // record was a tenth of what a new pilot cost).
  class CallsignIndex {
   public:
    CPilot* Find(std::string_view callsign) const;
    void Insert(CPilot* pilot);  // its callsign is not in the index
    void Erase(const CPilot* pilot);
    void Clear();

   private:
    static constexpr size_t kSlots = 16384;
    static_assert((kSlots & (kSlots - 1)) == 0 && kSlots * 62 / 100 >= size_t(kCapacity));
    static size_t Home(std::string_view callsign);
    static size_t Next(size_t slot) { return (slot + 1) & (kSlots - 1); }
    CPilot* slots_[kSlots] = {};
  };
  CallsignIndex byCallsign_;
  // Bounded, whatever a server sends; beyond it a refusal is told each time.
  static constexpr size_t kRefusedKept = 16 * kCapacity;
  std::unordered_set<std::string> refused_;
  int32_t untoldRefused_ = 0;
  std::atomic<bool> popupChanged_{false};
  // A record left the list, or the window is new: the pop-up is told whole.
  std::atomic<bool> popupWhole_{true};
  int32_t popupShown_ = 0;  // records the pop-up shows, the first of the list
  std::atomic<uint32_t> layout_{0};
  uint32_t changesLayout_ = 0;    // the layout the noted records are of
  std::vector<int32_t> changed_;  // their places in the list
  platform::CriticalSection lock_;
};
extern CPilotList g_pilotList;
// Told the callsigns to show from item kept + 1 on, when the pilot pop-up
// changed (set by the wiring; the main window shows them after "------").
// The pop-up keeps its first `kept` pilots; 0: it is filled anew.
extern void (*g_onPilotPopupChanged)(const std::vector<const char*>& callsigns, size_t kept);
