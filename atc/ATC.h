// The controllers in range: one record per controller, the list that owns
// them, and the tuned controller kept by the ATC window's object.
#pragma once

#include <cstdint>

struct CATC {
  static constexpr int kCallsignChars = 63;
  static constexpr int kFrequencyTextChars = 11;

  char callsign[kCallsignChars + 1] = {};  // the list's key, case-sensitive
  float frequency = 0;                     // MHz, matched by exact equality
  int32_t visualRange = 0;
  int32_t rating = 0;
  int32_t countdown = 0;  // expiry steps left
  char frequencyText[kFrequencyTextChars + 1] = {};  // as received, e.g. "22800"

  // Both cut the text to fit; null reads as "".
  void SetCallsign(const char* text);
  void SetFrequencyText(const char* text);
};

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
  // The last entry with exactly this callsign, or null.
  CATC* FindATC(const char* callsign) const;
  // The first entry with exactly this frequency, or null.
  CATC* FindATCByFrequency(float frequency) const;
  // Discards the entry FindATC would return; position 0 is not protected.
  void RemoveATC(const char* callsign);
  // Discards the entry at index and closes the gap; nothing when out of range.
  void RemoveAt(int index);

  int32_t Count() const { return count_; }
  CATC* At(int index) const;  // null when out of range

 private:
  CATC* entries_[kCapacity];
  int32_t count_ = 0;
};
extern CATCList g_atcList;

// The object behind the ATC window: the controller last tuned to (a copy)
// and whether its ATIS was asked for.
class CATCWindow {
 public:
  CATC tunedATC;
  bool atisRequested = false;
};
extern CATCWindow g_atcWindow;

// One expiry step of the controller list, run after each own report.
void ExpireATCs();
