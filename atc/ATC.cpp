#include "atc/ATC.h"

#include <cstring>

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
  if (!record) return nullptr;
  for (int32_t i = 0; i < count_; ++i) {
    if (std::strcmp(entries_[i]->callsign, record->callsign) == 0) {
      entries_[i]->frequency = record->frequency;
      delete record;
      return entries_[i];
    }
  }
  if (count_ >= kCapacity) {
    delete record;
    return nullptr;
  }
  entries_[count_++] = record;
  return record;
}

CATC* CATCList::FindATC(const char* callsign) const {
  if (!callsign) return nullptr;
  for (int32_t i = count_ - 1; i >= 0; --i)
    if (std::strcmp(entries_[i]->callsign, callsign) == 0) return entries_[i];
  return nullptr;
}

CATC* CATCList::FindATCByFrequency(float frequency) const {
  for (int32_t i = 0; i < count_; ++i)
    if (entries_[i]->frequency == frequency) return entries_[i];
  return nullptr;
}

void CATCList::RemoveATC(const char* callsign) {
  if (!callsign) return;
  for (int32_t i = count_ - 1; i >= 0; --i) {
    if (std::strcmp(entries_[i]->callsign, callsign) == 0) {
      RemoveAt(i);
      return;
    }
  }
}

void CATCList::RemoveAt(int index) {
  if (index < 0 || index >= count_) return;
  delete entries_[index];
  std::memmove(entries_ + index, entries_ + index + 1,
               sizeof(CATC*) * size_t(count_ - index - 1));
  entries_[--count_] = nullptr;
}

CATC* CATCList::At(int index) const {
  return index >= 0 && index < count_ ? entries_[index] : nullptr;
}
