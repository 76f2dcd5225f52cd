#include "atc/ATCList.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "atc/ATC.h"
#include "atc/ATCState.h"
#include "atc/Radio.h"
#include "hostapi/HostCodes.h"
#include "platform/HostThread.h"
#include "plugin/Fence.h"
#include "net/Packet.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/Windows.h"

namespace {

// The window's list is brought up to date at most once a frame, when it
// changed: newcomers are appended, a controller that logged off loses its
// line, anything else rebuilds it.
bool s_windowChanged = false;
bool s_windowRebuild = false;
// Expiry and clearing change the list without a refresh; the next "#DA" or
// newcomer refreshes all the same, as it did when each of them refreshed.
bool s_windowBehind = false;
// What the window shows: the arrivals of the entries on its lines, in line
// order (the list's order, so rising); the last arrival it has looked at;
// whether with 'full' set.
std::vector<uint64_t> s_windowArrivals;
uint64_t s_windowUpTo = 0;
bool s_windowFull = false;
// Arrivals of the controllers that logged off since the last refresh.
std::vector<uint64_t> s_windowGone;
// Controllers that moved since the last refresh: arrival and new frequency.
std::vector<std::pair<uint64_t, float>> s_windowMoved;

void ListChanged(bool appendOnly) {
  s_windowChanged = true;
  if (!appendOnly || s_windowBehind) s_windowRebuild = true;
}

constexpr int kFreshCountdown = 12;
constexpr int kLineHeight = 12;

// Suffixes of the stations a pilot talks to; the others (ATIS, observers)
// are shown only with 'full' set.
const char* const kControllerSuffixes[] = {"_APP", "_DEP", "_TWR", "_GND", "_FSS", "_CTR",
                                           "_OCE", "_CLC", "_CON", "_FIR", "_CTA"};

// The record keeps at most this much of a callsign; lookups cut the same way
// so that a long callsign still finds its own entry.
std::string CutCallsign(std::string_view text) {
  return std::string(text.substr(0, CATC::kCallsignChars));
}

// "22800" -> "122.800" -> 122.8; "2" -> "12" -> 12.0.
float DecodeFrequency(const char* field) {
  std::string text = std::string("1") + field;
  if (text.size() >= 3) text.insert(3, ".");
  return float(std::strtod(text.c_str(), nullptr));
}

// The last four characters that are not blanks, upper-cased, against the
// suffixes; read from the end, as a rebuild does it for every entry.
bool IsControllerStation(const char* callsign) {
  char tail[5] = {};
  int have = 0;
  for (const char* c = callsign + std::strlen(callsign); c != callsign && have < 4;) {
    --c;
    if (*c != ' ') tail[3 - have++] = char(std::toupper(static_cast<unsigned char>(*c)));
  }
  if (have < 4) return false;
  for (const char* suffix : kControllerSuffixes)
    if (std::memcmp(tail, suffix, 4) == 0) return true;
  return false;
}

// "%.3f" of a frequency; a rebuild formats each distinct value once.
const char* FrequencyText(float frequency) {
  static std::unordered_map<uint32_t, std::string> formatted;
  uint32_t bits;
  std::memcpy(&bits, &frequency, sizeof bits);
  auto found = formatted.find(bits);
  if (found != formatted.end()) return found->second.c_str();
  if (formatted.size() > 4096) formatted.clear();  // bounded, whatever the server sends
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", double(frequency));
  return formatted.emplace(bits, text).first->second.c_str();
}

// False when the record could not be made: the line is dropped then, so that
// no ordinary controller takes the permanent first place.
bool AddUnicom() {
  CATC* unicom = new (std::nothrow) CATC;
  if (!unicom) {
    // Still pending: the next "%" line tries again.
    ShowFatalMemoryError();
    return false;
  }
  unicom->SetCallsign("UNICOM_CTR");
  unicom->frequency = 122.8f;
  unicom->visualRange = 1000;
  unicom->rating = 1;
  unicom->countdown = kFreshCountdown;
  unicom->SetFrequencyText("22800");
  const CATC tuned = *unicom;  // the list may discard the record
  g_atcState.unicomPending = false;
  if (g_atcList.AddPermanentATC(unicom)) ListChanged(true);
  TuneATC(&tuned, true);
  return true;
}

// A listed controller's "%" line with another frequency: it moved there. The
// tuned controller is followed, COM 1 too while it is still on the old
// frequency (a pilot who dialled away keeps his radio).
void MoveController(CATC* known, const std::string& frequency) {
  CATC* moved = new (std::nothrow) CATC;
  if (!moved) {
    ShowFatalMemoryError();
    return;
  }
  moved->SetCallsign(known->callsign);
  moved->SetFrequencyText(frequency.c_str());
  moved->frequency = DecodeFrequency(moved->frequencyText);
  const float oldFrequency = known->frequency;
  g_atcList.AddATC(moved);  // updates the listed record and discards moved
  if (s_windowBehind) {
    ListChanged(false);
  } else {
    s_windowMoved.emplace_back(known->arrival, known->frequency);  // its line changes
    s_windowChanged = true;
  }
  CATCWindow& window = g_atcWindow;
  if (std::strcmp(window.tunedATC.callsign, known->callsign) != 0 || window.tunedLeft) return;
  const bool comFollows = TrackComFrequency() == float(RoundTo(oldFrequency, 2));
  window.tunedATC.frequency = known->frequency;
  window.tunedATC.SetFrequencyText(known->frequencyText);
  char line[160];
  std::snprintf(line, sizeof line, "%s moved to %.3f%s", known->callsign, double(known->frequency),
                comFollows ? ", COM 1 follows" : "");
  ShowMessage(line);
  if (!comFollows) return;
  SetComFrequency(known->frequency);
  if (g_onControllerTuned) g_onControllerTuned(known->frequency);
}

void SelectController() {
  int32_t line = HostListGetSelection(kATCWindow, atcwin::kList, 0);
  if (line == -1) return;
  char callsign[128] = {};
  HostListGetCell(kATCWindow, atcwin::kList, line, 0, callsign, sizeof callsign);
  callsign[sizeof callsign - 1] = 0;
  // A controller that expired since the last refresh is not found: nothing tunes.
  TuneATC(g_atcList.FindATC(callsign), true);
  HostCloseWindow(kATCWindow);
}

}  // namespace

void handlePERCENT(const wire::ControllerPositionView& report) {
  Fenced("handlePERCENT - Corvalink: Exception caught. Notify author.", [&] {
    if (g_atcState.unicomPending && !AddUnicom()) return;
    const std::string callsign = CutCallsign(report.Callsign());
    if (CATC* known = g_atcList.FindATC(callsign.c_str())) {
      // Range and rating stay as first heard; a new frequency is a move.
      known->countdown = kFreshCountdown;
      if (!report.HasFrequency()) return;
      CATC heard;
      heard.SetFrequencyText(std::string(report.Frequency()).c_str());
      if (heard.frequencyText[0] && std::strcmp(heard.frequencyText, known->frequencyText) != 0)
        MoveController(known, heard.frequencyText);
      return;
    }
    const std::string frequency(report.Frequency());
    report.Facility();
    const int32_t visualRange = report.VisualRange();
    const int32_t rating = report.Rating();
    // The position is optional: a line without one lists the controller all
    // the same.
    std::optional<double> latitude, longitude;
    if (report.HasLatitude()) latitude = report.Latitude();
    if (report.HasLongitude()) longitude = report.Longitude();

    CATC* record = new (std::nothrow) CATC;
    if (!record) {
      ShowFatalMemoryError();
      return;
    }
    record->SetCallsign(callsign.c_str());
    record->SetFrequencyText(frequency.c_str());
    // Decoded from the kept text, so both always agree.
    record->frequency = DecodeFrequency(record->frequencyText);
    record->visualRange = visualRange;
    record->rating = rating;
    record->countdown = kFreshCountdown;
    if (latitude && longitude && std::fabs(*latitude) <= 90 && std::fabs(*longitude) <= 180) {
      record->hasPosition = true;
      record->latitude = *latitude;
      record->longitude = *longitude;
    }
    // A full list refuses (and discards) the newcomer; the listed ones stay.
    if (g_atcList.AddATC(record)) ListChanged(true);
  });
}

void handleDA(const wire::ControllerLogOffView& line) {
  Fenced("handleDA - Corvalink: Exception caught. Notify author.", [&] {
    const std::string callsign = CutCallsign(line.Callsign());
    const CATC* leaving = g_atcList.FindATC(callsign.c_str());
    const uint64_t arrival = leaving ? leaving->arrival : 0;
    g_atcList.RemoveATC(callsign.c_str());
    if (s_windowBehind) {
      ListChanged(false);
    } else if (leaving) {
      s_windowGone.push_back(arrival);  // its line goes, the others stay
      s_windowChanged = true;
    }
    // The pilot learns that the frequency has gone quiet, once.
    CATCWindow& window = g_atcWindow;
    if (!window.tunedLeft && callsign == window.tunedATC.callsign && !callsign.empty()) {
      window.tunedLeft = true;
      ShowMessage(("Controller " + callsign + " logged off").c_str());
    }
  });
}

void ExpireATCs() {
  platform::AssertHostThread();
  // Only UNICOM_CTR in the first place never expires.
  const int32_t first = g_atcList.FirstMortal();
  bool expired = false;
  for (int32_t i = g_atcList.Count() - 1; i >= first; --i) {
    CATC* controller = g_atcList.At(i);
    if (--controller->countdown > 0) continue;
    expired = true;
    std::string line = std::string("Removing ATC: ") + controller->callsign + " (expired)";
    ShowMessage(line.c_str());
  }
  if (!expired) return;
  g_atcList.RemoveWhere(first, [](const CATC* c) { return c->countdown <= 0; });
  s_windowBehind = true;
}

void ResetATCList() {
  g_atcList.Reset();
  g_atcWindow = CATCWindow();
  s_windowChanged = s_windowRebuild = s_windowBehind = s_windowFull = false;
  s_windowArrivals.clear();
  s_windowGone.clear();
  s_windowUpTo = 0;
}

void ClearATCs() {
  platform::AssertHostThread();
  // The ATIS was asked of the connection that ends: the controller's first
  // private message on the next one names no voice room of ours.
  g_atcWindow.atisRequested = false;
  const int32_t first = g_atcList.FirstMortal();
  if (g_atcList.Count() <= first) return;
  g_atcList.RemoveWhere(first, [](const CATC*) { return true; });
  s_windowBehind = true;
}

namespace {

// The entries the window has not looked at yet (they sit at the end of the
// list), as lines after the shown ones.
void AddWindowLines(bool full) {
  int32_t i = g_atcList.Count();
  while (i > 0 && g_atcList.At(i - 1)->arrival > s_windowUpTo) --i;
  for (; i < g_atcList.Count(); ++i) {
    const CATC* controller = g_atcList.At(i);
    s_windowUpTo = controller->arrival;
    if (!full && !IsControllerStation(controller->callsign)) continue;
    const int32_t line = int32_t(s_windowArrivals.size());
    HostListAddLine(kATCWindow, atcwin::kList, kLineHeight);
    HostListSetCell(kATCWindow, atcwin::kList, line, 0, controller->callsign);
    HostListSetCell(kATCWindow, atcwin::kList, line, 1, FrequencyText(controller->frequency));
    s_windowArrivals.push_back(controller->arrival);
  }
  s_windowFull = full;
}

// The lines of the controllers that logged off.
void DeleteWindowLines() {
  for (uint64_t arrival : s_windowGone) {
    auto at = std::lower_bound(s_windowArrivals.begin(), s_windowArrivals.end(), arrival);
    if (at == s_windowArrivals.end() || *at != arrival) continue;  // not shown
    HostListDeleteLine(kATCWindow, atcwin::kList, int32_t(at - s_windowArrivals.begin()));
    s_windowArrivals.erase(at);
  }
  s_windowGone.clear();
}

// The frequency cells of the controllers that moved.
void UpdateMovedLines() {
  for (const auto& [arrival, frequency] : s_windowMoved) {
    auto at = std::lower_bound(s_windowArrivals.begin(), s_windowArrivals.end(), arrival);
    if (at == s_windowArrivals.end() || *at != arrival) continue;  // not shown
    HostListSetCell(kATCWindow, atcwin::kList, int32_t(at - s_windowArrivals.begin()), 1,
                    FrequencyText(frequency));
  }
  s_windowMoved.clear();
}

}  // namespace

void RefreshATCWindowIfChanged() {
  platform::AssertHostThread();
  if (!s_windowChanged) return;
  s_windowChanged = false;
  // A closed window is rebuilt when it opens.
  if (!HostIsWindowOpen(kATCWindow)) {
    s_windowGone.clear();
    s_windowMoved.clear();
    return;
  }
  const bool full = HostGetCheckbox(kATCWindow, atcwin::kShowAll) != 0;
  if (s_windowRebuild || full != s_windowFull) {
    RefreshATCWindow();
    return;
  }
  DeleteWindowLines();
  UpdateMovedLines();
  AddWindowLines(full);
}

void RefreshATCWindow() {
  platform::AssertHostThread();
  s_windowChanged = s_windowRebuild = s_windowBehind = false;
  HostListClearColumns(kATCWindow, atcwin::kList);
  HostListClear(kATCWindow, atcwin::kList);
  HostListAddColumn(kATCWindow, atcwin::kList, 100, "ATC Position");
  HostListAddColumn(kATCWindow, atcwin::kList, 100, "ATC Frequency");
  s_windowArrivals.clear();
  s_windowGone.clear();
  s_windowMoved.clear();
  s_windowUpTo = 0;
  AddWindowLines(HostGetCheckbox(kATCWindow, atcwin::kShowAll) != 0);
}

int32_t OnATCWindowEvent(uint32_t control, uint32_t event) {
  platform::AssertHostThread();
  if (event == kEventCheck || event == kEventUncheck) {
    RefreshATCWindow();
  } else if (event == kEventAction) {
    if (control == atcwin::kClose)
      HostCloseWindow(kATCWindow);
    else if (control == atcwin::kTune)
      SelectController();
  }
  return 0;
}
