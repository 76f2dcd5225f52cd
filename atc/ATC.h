// The controllers in range: one record per controller, the list that owns
// them, and the tuned controller kept by the ATC window's object.
#pragma once

#include <cstdint>
#include <map>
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
  uint64_t arrival = 0;  // set by the list: rises with every record it takes

  // Both cut the text to fit; null reads as "".
  void SetCallsign(const char* text);
  void SetFrequencyText(const char* text);
};

// Arrival order without gaps, and indexes by callsign and by frequency beside
// it so that a lookup does not walk the list. A listed record's callsign
// never changes; its frequency changes only through AddATC.
class CATCList {
 public:
  static constexpr int kCapacity = 10000;

  CATCList();
  ~CATCList();  // discards every record
  CATCList(const CATCList&) = delete;
  CATCList& operator=(const CATCList&) = delete;

  // Takes ownership. When a record with the same callsign is listed, only
  // its frequency and frequency text are updated from the new one, which is
  // discarded. A full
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
  // The position of a listed record, or -1; found by its arrival, not a walk.
  int32_t IndexOf(const CATC* record) const;
  // Discards the entry at index and closes the gap; nothing when out of range.
  void RemoveAt(int index);
  // Discards, in one pass, every entry from position first on for which
  // drop(record) holds; the others keep their order.
  template <typename Drop>
  void RemoveWhere(int32_t first, Drop&& drop);
  // Back to the empty list of a fresh load, UNICOM and all.
  void Reset();

  int32_t Count() const { return count_; }
  // Null when out of range; inline, as the walks of the whole list use it.
  CATC* At(int index) const { return index >= 0 && index < count_ ? entries_[index] : nullptr; }

 private:
  // What the indexes hold of a record: the frequency key it is filed under
  // is kept here, so that a record changed behind the list's back still
  // leaves the index when it goes.
  struct Indexed {
    CATC* record;
    bool hasKey;
    uint32_t key;
  };
  // Exact float equality as a key: both zeros are one, NaN is never found.
  static bool FrequencyKey(float frequency, uint32_t* key);
  void IndexFrequency(Indexed& entry);
  void UnindexFrequency(const Indexed& entry);
  void Forget(const CATC* record);  // out of both indexes

  CATC* entries_[kCapacity];
  int32_t count_ = 0;
  uint64_t nextArrival_ = 1;
  std::unordered_map<std::string, Indexed> byCallsign_;
  // Per frequency its records by arrival: the first is the first listed.
  std::unordered_map<uint32_t, std::map<uint64_t, CATC*>> byFrequency_;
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
    Forget(record);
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
