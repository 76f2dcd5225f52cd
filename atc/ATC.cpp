#include "atc/ATC.h"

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

CATC* CATCList::AddATC(CATC* record) {
  platform::AssertHostThread();
  if (!record) return nullptr;
  auto found = byCallsign_.find(record->callsign);
  if (found != byCallsign_.end()) {
    found->second->frequency = record->frequency;
    delete record;
    return found->second;
  }
  if (count_ >= kCapacity) {
    delete record;
    return nullptr;
  }
  entries_[count_++] = record;
  byCallsign_.emplace(record->callsign, record);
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
  return found == byCallsign_.end() ? nullptr : found->second;
}

CATC* CATCList::FindATCByFrequency(float frequency) const {
  for (int32_t i = 0; i < count_; ++i)
    if (entries_[i]->frequency == frequency) return entries_[i];
  return nullptr;
}

void CATCList::RemoveATC(const char* callsign) {
  platform::AssertHostThread();
  const CATC* record = FindATC(callsign);
  if (!record) return;
  // Found by pointer from the end, where a newcomer that leaves again sits.
  for (int32_t i = count_ - 1; i >= 0; --i) {
    if (entries_[i] == record) {
      RemoveAt(i);
      return;
    }
  }
}

void CATCList::RemoveAt(int index) {
  platform::AssertHostThread();
  if (index < 0 || index >= count_) return;
  if (index == 0) permanentFirst_ = false;  // the first place is the record's, not the slot's
  byCallsign_.erase(entries_[index]->callsign);
  delete entries_[index];
  // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
  std::memmove(entries_ + index, entries_ + index + 1, sizeof(CATC*) * size_t(count_ - index - 1));
  entries_[--count_] = nullptr;
}

CATC* CATCList::At(int index) const {
  return index >= 0 && index < count_ ? entries_[index] : nullptr;
}
