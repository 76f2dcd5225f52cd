// The controllers in range: one record per controller, the list that owns
// them, and the tuned controller kept by the ATC window's object.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

struct CATC {
  static constexpr int kCallsignChars = 63;
  static constexpr int kFrequencyTextChars = 11;

  char callsign[kCallsignChars + 1] = {};  // the list's key, case-sensitive
  float frequency = 0;                     // MHz, matched by exact equality
  int32_t visualRange = 0;
  int32_t rating = 0;
  int32_t countdown = 0;                             // expiry steps left
  char frequencyText[kFrequencyTextChars + 1] = {};  // as received, e.g. "22800"
  // Fields 5 and 6 of the "%" line, degrees, when the line has them (the live
  // map places the controller there).
  bool hasPosition = false;
  double latitude = 0;
  double longitude = 0;

  // Both cut the text to fit; null reads as "".
  void SetCallsign(const char* text);
  void SetFrequencyText(const char* text);
};

// Arrival order without gaps, and an index by callsign beside it so that a
// lookup does not walk the list. A listed record's callsign never changes.
class CATCList {
 public:
  static constexpr int kCapacity = 10000;

  CATCList();
  ~CATCList();  // discards every record
  CATCList(const CATCList&) = delete;
  CATCList& operator=(const CATCList&) = delete;

  // Takes ownership. When a record with the same callsign is listed, only
  // its frequency is updated from the new one, which is discarded. A full
  // list refuses the record and discards it. Returns the listed entry that
  // now stands for the record, or null when refused (or given null).
  CATC* AddATC(CATC* record);
  // The same for the UNICOM pseudo-controller: landing in position 0 of an
  // empty list, it keeps that place for good (never expires, never cleared).
  CATC* AddPermanentATC(CATC* record);
  // The first position that expiry and clearing may take: 1 while the
  // permanent record holds position 0, else 0.
  int32_t FirstMortal() const { return permanentFirst_ ? 1 : 0; }
  // The entry with exactly this callsign (as a record keeps it), or null.
  CATC* FindATC(const char* callsign) const;
  // The first entry with exactly this frequency, or null.
  CATC* FindATCByFrequency(float frequency) const;
  // Discards the entry FindATC would return; position 0 is not protected.
  void RemoveATC(const char* callsign);
  // Discards the entry at index and closes the gap; nothing when out of range.
  void RemoveAt(int index);
  // Discards, in one pass, every entry from position first on for which
  // drop(record) holds; the others keep their order.
  template <typename Drop>
  void RemoveWhere(int32_t first, Drop&& drop);

  int32_t Count() const { return count_; }
  CATC* At(int index) const;  // null when out of range

 private:
  CATC* entries_[kCapacity];
  int32_t count_ = 0;
  std::unordered_map<std::string, CATC*> byCallsign_;
  bool permanentFirst_ = false;
};
extern CATCList g_atcList;

template <typename Drop>
void CATCList::RemoveWhere(int32_t first, Drop&& drop) {
  if (first < 0) first = 0;
  int32_t kept = first;
  for (int32_t i = first; i < count_; ++i) {
    CATC* record = entries_[i];
    if (!drop(record)) {
      entries_[kept++] = record;
      continue;
    }
    if (i == 0) permanentFirst_ = false;
    byCallsign_.erase(record->callsign);
    delete record;
  }
  for (int32_t i = kept; i < count_; ++i) entries_[i] = nullptr;
  count_ = kept;
}

// The object behind the ATC window: the controller last tuned to (a copy)
// and whether its ATIS was asked for.
class CATCWindow {
 public:
  CATC tunedATC;
  bool atisRequested = false;
  // The tuned controller's logoff ("#DA") has been told.
  bool tunedLeft = false;
};
extern CATCWindow g_atcWindow;

// One expiry step of the controller list, run after each own report.
void ExpireATCs();
