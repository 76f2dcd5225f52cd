#include "atc/ATC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/HostThread.h"
#include "text/FixedText.h"

CATCList g_atcList;
CATCWindow g_atcWindow;

void CATC::SetCallsign(const char* text) { CopyField(callsign, text); }

void CATC::SetFrequencyText(const char* text) { CopyField(frequencyText, text); }

CATCList::CATCList() { std::memset(entries_, 0, sizeof entries_); }

CATCList::~CATCList() {
  for (int32_t i = 0; i < count_; ++i) delete entries_[i];
}

// The float's bits serve as the hash key. A NaN equals nothing, itself included, yet its bits
// could match, so it gets no key.
bool CATCList::FrequencyKey(float frequency, uint32_t* key) {
  if (std::isnan(frequency)) return false;
  if (frequency == 0) frequency = 0;  // -0 is found as 0
  std::memcpy(key, &frequency, sizeof *key);
  return true;
}

void CATCList::IndexFrequency(Indexed& entry) {
  entry.hasKey = FrequencyKey(entry.record->frequency, &entry.key);
  if (entry.hasKey) byFrequency_[entry.key].emplace(entry.record->arrival, entry.record);
}

void CATCList::UnindexFrequency(const Indexed& entry) {
  if (!entry.hasKey) return;
  auto found = byFrequency_.find(entry.key);
  if (found == byFrequency_.end()) return;
  found->second.erase(entry.record->arrival);
  // No empty map may stay behind, since FindATCByFrequency dereferences begin() of whatever it
  // finds.
  if (found->second.empty()) byFrequency_.erase(found);
}

void CATCList::Forget(const CATC* record) {
  auto found = byCallsign_.find(record->callsign);
  if (found == byCallsign_.end()) return;
  // This goes first, because the saved key sits in the entry that the next line erases.
  UnindexFrequency(found->second);
  byCallsign_.erase(found);
}

CATC* CATCList::AddATC(CATC* record) {
  platform::AssertHostThread();
  if (!record) return nullptr;
  auto found = byCallsign_.find(record->callsign);
  if (found != byCallsign_.end()) {
    Indexed& entry = found->second;
    UnindexFrequency(entry);
    entry.record->frequency = record->frequency;
    entry.record->SetFrequencyText(record->frequencyText);
    IndexFrequency(entry);
    delete record;
    return entry.record;
  }
  if (count_ >= kCapacity) {
    delete record;
    return nullptr;
  }
  record->arrival = nextArrival_++;
  entries_[count_++] = record;
  IndexFrequency(byCallsign_.emplace(record->callsign, Indexed{record, false, 0}).first->second);
  return record;
}

CATC* CATCList::AddPermanentATC(CATC* record) {
  platform::AssertHostThread();
  const bool first = count_ == 0;
  CATC* listed = AddATC(record);
  if (first && listed && count_ == 1) permanentFirst_ = true;
  return listed;
}

CATC* CATCList::FindATC(const char* callsign) const {
  if (!callsign) return nullptr;
  auto found = byCallsign_.find(callsign);
  return found == byCallsign_.end() ? nullptr : found->second.record;
}

CATC* CATCList::FindATCByFrequency(float frequency) const {
  uint32_t key;
  if (!FrequencyKey(frequency, &key)) return nullptr;
  auto found = byFrequency_.find(key);
  return found == byFrequency_.end() ? nullptr : found->second.begin()->second;
}

int32_t CATCList::IndexOf(const CATC* record) const {
  if (!record) return -1;
  // The entries stay in arrival order.
  CATC* const* begin = entries_;
  CATC* const* end = entries_ + count_;
  // With arrivals 1, 4 and 9, the record of arrival 4 gives index 1. The pointer is compared too,
  // so an unlisted record whose arrival happens to fit gives -1.
  CATC* const* at = std::lower_bound(
      begin, end, record->arrival,
      [](const CATC* entry, uint64_t arrival) { return entry->arrival < arrival; });
  return at != end && *at == record ? int32_t(at - begin) : -1;
}

void CATCList::Reset() {
  RemoveWhere(0, [](const CATC*) { return true; });
  nextArrival_ = 1;
}

void CATCList::RemoveATC(const char* callsign) {
  platform::AssertHostThread();
  RemoveAt(IndexOf(FindATC(callsign)));
}

void CATCList::RemoveAt(int index) {
  platform::AssertHostThread();
  if (index < 0 || index >= count_) return;
  if (index == 0) permanentFirst_ = false;  // the first place is the record's, not the slot's
  Forget(entries_[index]);
  delete entries_[index];
  // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
  std::memmove(entries_ + index, entries_ + index + 1, sizeof(CATC*) * size_t(count_ - index - 1));
  // With five entries and index 1, three pointers have moved down and slot 4 is cleared.
  entries_[--count_] = nullptr;
}
