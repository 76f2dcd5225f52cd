#include "traffic/PilotList.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/History.h"

CPilotList g_pilotList;
void (*g_onPilotPopupChanged)(const std::vector<const char*>& callsigns, size_t kept) = nullptr;

CPilotList::~CPilotList() {
  for (int32_t i = 0; i < count_; ++i) delete pilots_[i];
  count_ = 0;
}

size_t CPilotList::CallsignIndex::Home(std::string_view callsign) {
  // Callsigns are short; a plain byte hash does, its bits spread over the
  // slots by a multiplication.
  uint64_t hash = 2166136261u;
  for (char c : callsign) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return size_t((hash * 0x9E3779B97F4A7C15ull) >> 50) & (kSlots - 1);
}

CPilot* CPilotList::CallsignIndex::Find(std::string_view callsign) const {
  if (callsign.size() >= CPilot::kCallsignSize) return nullptr;  // longer than any record's
  for (size_t slot = Home(callsign);; slot = Next(slot)) {
    CPilot* pilot = slots_[slot];
    if (!pilot) return nullptr;
    if (std::memcmp(pilot->callsign, callsign.data(), callsign.size()) == 0 &&
        pilot->callsign[callsign.size()] == 0)
      return pilot;
  }
}

void CPilotList::CallsignIndex::Insert(CPilot* pilot) {
  size_t slot = Home(pilot->callsign);
  while (slots_[slot]) slot = Next(slot);
  slots_[slot] = pilot;
}

void CPilotList::CallsignIndex::Erase(const CPilot* pilot) {
  size_t hole = Home(pilot->callsign);
  while (slots_[hole] != pilot) {
    if (!slots_[hole]) return;
    hole = Next(hole);
  }
  // The records after it in its run move back into the hole where their
  // own slot lies at or before it, so that no look-up stops short of them.
  for (size_t slot = Next(hole); slots_[slot]; slot = Next(slot)) {
    const size_t home = Home(slots_[slot]->callsign);
    if (((slot - home) & (kSlots - 1)) >= ((slot - hole) & (kSlots - 1))) {
      slots_[hole] = slots_[slot];
      hole = slot;
    }
  }
  slots_[hole] = nullptr;
}

void CPilotList::CallsignIndex::Clear() {
  std::fill(std::begin(slots_), std::end(slots_), nullptr);
}

CPilot* CPilotList::Find(const char* callsign) {
  if (!callsign) return nullptr;
  platform::Lock lock(lock_);
  return byCallsign_.Find(callsign);
}

CPilot* CPilotList::Add(CPilot* pilot) {
  if (!pilot) return nullptr;
  CPilot* listed = nullptr;
  {
    platform::Lock lock(lock_);
    listed = byCallsign_.Find(pilot->callsign);
    if (listed) {
      listed->position = pilot->position;
      listed->orientation = pilot->orientation;
      ++layout_;  // taken over: a peer's aircraft, as a rule
    } else if (count_ < kCapacity) {
      pilot->listIndex.store(count_, std::memory_order_relaxed);
      pilots_[count_++] = pilot;
      byCallsign_.Insert(pilot);
      popupChanged_ = true;  // the layout stays: the others keep their places
      return pilot;
    }
  }
  // Not taken: its aircraft would otherwise stay in the world unowned.
  pilot->DestroyAircraft();
  delete pilot;
  return listed;
}

template <typename Want>
std::vector<CPilot*> CPilotList::Detach(Want&& wants) {
  std::vector<CPilot*> detached;
  int32_t kept = 0;
  for (int32_t i = 0; i < count_; ++i) {
    CPilot* pilot = pilots_[i];
    if (wants(pilot)) {
      detached.push_back(pilot);
      byCallsign_.Erase(pilot);
      pilot->listIndex.store(-1, std::memory_order_relaxed);
    } else {
      pilot->listIndex.store(kept, std::memory_order_relaxed);
      pilots_[kept++] = pilot;
    }
  }
  for (int32_t i = kept; i < count_; ++i) pilots_[i] = nullptr;
  count_ = kept;
  if (!detached.empty()) {
    popupWhole_ = true;
    popupChanged_ = true;
    ++layout_;
  }
  return {detached.rbegin(), detached.rend()};
}

void CPilotList::Remove(CPilot* pilot) {
  if (!pilot) return;
  // handleDP already holds this lock when it calls in here, so the lock has to be one that its
  // owner can take again.
  platform::Lock lock(lock_);
  // Compared as pointers: the record is touched only once found listed.
  if (Detach([pilot](CPilot* p) { return p == pilot && !p->IsPeer(); }).empty()) return;
  pilot->DestroyAircraft();
  delete pilot;
}

void CPilotList::Clear(bool all) {
  platform::Lock lock(lock_);
  refused_.clear();
  untoldRefused_ = 0;
  for (CPilot* pilot : Detach([all](CPilot* p) { return all || !p->IsPeer(); })) {
    pilot->DestroyAircraft();
    delete pilot;
  }
}

void CPilotList::Reset() {
  platform::Lock lock(lock_);
  byCallsign_.Clear();
  for (int32_t i = 0; i < count_; ++i) {
    delete pilots_[i];
    pilots_[i] = nullptr;
  }
  count_ = 0;
  refused_.clear();
  untoldRefused_ = 0;
  popupChanged_ = false;
  ++layout_;
  changed_.clear();
}

void CPilotList::SetPeerId(CPilot* pilot, int32_t id) {
  platform::Lock lock(lock_);
  pilot->SetPeerId(id);
  ++layout_;
}

void CPilotList::ForgetChanges() {
  for (int32_t i = 0; i < count_; ++i) pilots_[i]->changeNoted = false;
  changed_.clear();
  changesLayout_ = layout_;
}

void CPilotList::NoteRefused(const char* callsign) {
  if (!callsign) return;
  platform::Lock lock(lock_);
  if (refused_.count(callsign)) return;
  if (refused_.size() < kRefusedKept) refused_.emplace(callsign);
  ++untoldRefused_;
}

void CPilotList::TickCountdowns() {
  std::vector<CPilot*> silent;
  int32_t refused;
  {
    platform::Lock lock(lock_);
    refused = untoldRefused_;
    untoldRefused_ = 0;
    std::vector<char> ranOut(size_t(count_), 0);
    // A record set to 8 gets through eight ticks, 7 down to 0, and runs out on the ninth unless a
    // report renews it.
    for (int32_t i = count_; i-- > 0;) ranOut[size_t(i)] = pilots_[i]->CountDown();
    size_t at = 0;
    // Detach asks once per record from index 0 upwards, which keeps at in step with ranOut. A peer
    // that ran out stays listed.
    silent = Detach([&](CPilot* p) { return ranOut[at++] && !p->IsPeer(); });
  }
  // The history lines go out without the list lock held.
  for (CPilot* pilot : silent) {
    ShowMessage(("Removing acft: " + std::string(pilot->callsign) + " (not responding)").c_str());
    pilot->DestroyAircraft();
    delete pilot;
  }
  if (refused > 0)
    ShowMessage(("pilot list full: " + std::to_string(refused) + " pilots not shown").c_str());
}

void CPilotList::RefreshPilotPopupIfChanged() {
  if (popupChanged_.exchange(false)) RefreshPilotPopup();
}

void CPilotList::RefreshPilotPopup() {
  platform::Lock lock(lock_);
  popupChanged_ = false;
  if (!g_onPilotPopupChanged) {
    popupWhole_ = true;
    return;
  }
  // Only additions keep the shown records first, in their order: a burst of
  // new pilots costs each frame its newcomers, not the whole list again.
  const bool whole = popupWhole_.exchange(false) || popupShown_ > count_;
  const int32_t kept = whole ? 0 : popupShown_;
  std::vector<const char*> callsigns(static_cast<size_t>(count_ - kept));
  for (int32_t i = kept; i < count_; ++i) callsigns[size_t(i - kept)] = pilots_[i]->callsign;
  popupShown_ = count_;
  // Told with the lock held: the callsigns stay valid while it is shown.
  g_onPilotPopupChanged(callsigns, size_t(kept));
}

int32_t CPilotList::Count() {
  platform::Lock lock(lock_);
  return count_;
}

CPilot* CPilotList::At(int32_t index) {
  platform::Lock lock(lock_);
  return index >= 0 && index < count_ ? pilots_[index] : nullptr;
}
