#include "host/ExpectChecks.h"

#include <algorithm>
#include <cstdint>

#include "host/CommandSupport.h"
#include "host/ExpectReaders.h"
#include "host/Host.h"

namespace flyhost {
namespace {

using Kind = OutputEvent::Kind;

// ------------------------------------------------------------- failures

std::string NotMet(const ExpectArgs& x, double timeout, const std::string& why) {
  return "expect " + Rest(x.a, 1) + ": not met within " + std::to_string(int(timeout)) + " s (" +
         why + ")";
}

// `seen` fails in the words of `history`: it is the same search.
std::string NotSeen(const ExpectArgs& x, double timeout, const std::string& why) {
  return "expect history " + Quote(Rest(x.a, 2)) + ": not seen within " +
         std::to_string(int(timeout)) + " s (" + why + ")";
}

std::string Found(const ExpectArgs& x, double, const std::string& why) {
  return "expect nohistory " + Quote(Rest(x.a, 2)) + ": found " + why;
}

std::string FrameTook(const ExpectArgs& x, double, const std::string& why) {
  long ms = 0;
  ParseInt(x.a[3].text, &ms);
  return "expect frames below " + std::to_string(ms) + ": a call into the plug-in took " + why;
}

// --------------------------------------------------- the runner's records

// The first history line holding text from *cursor on; the cursor starts
// over when the output was cleared.
// Cursor and result are event numbers; the record keeps the newest events,
// the oldest of them numbered first.
bool FindHistory(const std::vector<OutputEvent>& events, size_t first, const std::string& text,
                 size_t* cursor, size_t* at) {
  if (*cursor > first + events.size()) *cursor = 0;
  for (size_t i = std::max(*cursor, first); i < first + events.size(); ++i) {
    const OutputEvent& e = events[i - first];
    if (e.kind == Kind::History && e.text.find(text) != std::string::npos) {
      *at = i;
      return true;
    }
  }
  return false;
}

std::string LastHistoryLine(const std::vector<OutputEvent>& events) {
  for (size_t i = events.size(); i-- > 0;)
    if (events[i].kind == Kind::History) return "last history line " + Quote(events[i].text);
  return "no history line at all";
}

// The next history line holding the text; the cursor moves past it.
bool ReadHistory(const ExpectArgs& x, Condition* condition) {
  *condition = [cursor = x.records.historyCursor, text = Rest(x.a, 2)](std::string* why) {
    size_t first = 0;
    auto events = Host::Get().output.Events(&first);
    size_t at = 0;
    if (FindHistory(events, first, text, cursor, &at)) {
      *cursor = at + 1;
      return true;
    }
    *why = LastHistoryLine(events);
    return false;
  };
  return true;
}

bool ReadNoHistory(const ExpectArgs& x, Condition* condition) {
  *condition = [cursor = x.records.historyCursor, text = Rest(x.a, 2)](std::string* why) {
    size_t first = 0;
    auto events = Host::Get().output.Events(&first);
    size_t at = 0;
    if (!FindHistory(events, first, text, cursor, &at)) return true;
    *why = Quote(events[at - first].text);
    return false;
  };
  return true;
}

// A history line since the start, in any order with the others: the cursor
// of `expect history` stays where it is.
bool ReadSeen(const ExpectArgs& x, Condition* condition) {
  *condition = [text = Rest(x.a, 2)](std::string* why) {
    size_t first = 0;
    auto events = Host::Get().output.Events(&first);
    size_t from = 0, at = 0;
    if (FindHistory(events, first, text, &from, &at)) return true;
    *why = LastHistoryLine(events);
    return false;
  };
  return true;
}

// Every frame since the script began or since the last such check took less
// than the given time: the plug-in never stalled the loop.
bool ReadFrames(const ExpectArgs& x, Condition* condition) {
  long ms;
  if (x.a.size() != 4 || x.a[2].text != "below" || !ParseInt(x.a[3].text, &ms) || ms <= 0)
    return false;
  *condition = [longest = x.records.longestCall, ms](std::string* why) {
    const CallTime took = *longest;
    *longest = CallTime{};
    // Whether the call computed, waited for a processor or was blocked.
    *why = std::to_string(long(took.ms)) + " ms";
    if (took.runMs >= 0)
      *why += " (running " + std::to_string(long(took.runMs)) + " ms, waiting for a processor " +
              std::to_string(long(took.queuedMs)) + " ms)";
    if (!took.waitedIn.empty()) *why += "; " + took.waitedIn;
    return took.ms < double(ms);
  };
  return true;
}

template <Kind kind>
bool ReadEvent(const ExpectArgs& x, Condition* condition) {
  *condition = [text = Rest(x.a, 2)](std::string* why) {
    for (auto& e : Host::Get().output.Events())
      if (e.kind == kind && e.text.find(text) != std::string::npos) return true;
    *why = "no such event so far";
    return false;
  };
  return true;
}

constexpr size_t kAny = SIZE_MAX;
constexpr ExpectNames kNone = ExpectNames::kNothing, kWindow = ExpectNames::kWindow,
                      kControl = ExpectNames::kControl;

// A name may take several rows, each for its own number of words. Rows of
// the same words follow each other: the usage names them together.
const ExpectCheck kChecks[] = {
    {"history", 1, kAny, kNone, true, ReadHistory, NotSeen, "\"<text>\"", ""},
    {"nohistory", 1, kAny, kNone, false, ReadNoHistory, Found, "\"<text>\"", ""},
    {"seen", 1, kAny, kNone, true, ReadSeen, NotSeen, "\"<text>\"",
     "a history line since the start, whatever came after it"},
    {"notice", 1, kAny, kNone, true, ReadEvent<Kind::Notice>, NotMet, "\"<text>\"", ""},
    {"alert", 1, kAny, kNone, true, ReadEvent<Kind::Alert>, NotMet, "\"<text>\"", ""},
    {"sound", 1, kAny, kNone, true, ReadEvent<Kind::Sound>, NotMet, "\"<text>\"", ""},
    {"open", 1, 1, kWindow, true, expect::ReadOpen, NotMet, "<window>", ""},
    {"closed", 1, 1, kWindow, true, expect::ReadClosed, NotMet, "<window>", ""},
    {"top", 1, 1, kWindow, true, expect::ReadTop, NotMet, "<window>", ""},
    {"opened", 2, 2, kWindow, true, expect::ReadOpened, NotMet, "<window> <n>", ""},
    {"count", 3, 3, kControl, true, expect::ReadCount, NotMet, "<window> <list> <n>", ""},
    {"cell", 5, 5, kControl, true, expect::ReadCell, NotMet,
     "<window> <list> <line> <column> \"<text>\"", ""},
    {"text", 3, 3, kControl, true, expect::ReadText, NotMet, "<window> <control> \"<text>\"", ""},
    {"checked", 3, 3, kControl, true, expect::ReadChecked, NotMet, "<window> <control> 0|1", ""},
    {"file", 2, kAny, kNone, true, expect::ReadFileLine, NotMet, "<path> \"<text>\"",
     "a line of a file below the root"},
    {"filelines", 3, kAny, kNone, true, expect::ReadFileLineCount, NotMet, "<path> <n> \"<text>\"",
     "exactly n lines of the file hold the text"},
    {"traffic", 1, 2, kNone, true, expect::ReadTraffic, NotMet, "<name> [<model text>]",
     "a traffic object, optionally of that model"},
    {"trafficnear", 3, 3, kNone, true, expect::ReadTrafficNear, NotMet, "<name> <lat> <lon>",
     "a traffic object within 0.01 degrees"},
    {"tone", 2, 2, kNone, true, expect::ReadTone, NotMet, "<wav> <hz>",
     "most of a WAV file's energy at hz, above -50 dBFS"},
    {"weather", 2, kAny, kNone, true, expect::ReadWeather, NotMet, "<field> \"<text>\"",
     "field: station, wind, visibility, clouds, pressure or report"},
    {"wind", 4, 4, kNone, true, expect::ReadWind, NotMet, "<band> <word 0> <word 1> <word 2>",
     "a band of the weather record, 0 to 14"},
    {"trafficcount", 1, 1, kNone, true, expect::ReadTrafficCount, NotMet, "<n>",
     "exactly n traffic objects"},
    {"frames", 1, kAny, kNone, false, ReadFrames, FrameTook, "below <ms>",
     "no call into the plug-in, frame or event, since the start or the last such check took "
     "longer"},
};

// Rows of the same words, one after another, as "a|b WORDS"; with notes,
// a row with a note stands alone.
std::vector<std::string> Groups(bool notes) {
  std::vector<std::string> groups;
  const ExpectCheck* last = nullptr;
  for (const ExpectCheck& check : kChecks) {
    bool alone = notes && (*check.note || (last && *last->note));
    if (last && !alone && std::string(check.words) == last->words) {
      std::string& group = groups.back();
      group.insert(group.find(' '), std::string("|") + check.name);
    } else {
      groups.push_back(std::string(check.name) + " " + check.words);
    }
    if (notes && *check.note) groups.back() += std::string("   (") + check.note + ")";
    last = &check;
  }
  return groups;
}

}  // namespace

const ExpectCheck* FindExpectCheck(const std::string& name, size_t words) {
  for (const ExpectCheck& check : kChecks)
    if (name == check.name && words >= check.minArgs && words <= check.maxArgs) return &check;
  return nullptr;
}

const char* ExpectUsageWords() {
  static const std::string words = [] {
    std::string text;
    for (const std::string& group : Groups(false)) text += (text.empty() ? "" : " | ") + group;
    return text;
  }();
  return words.c_str();
}

const char* ExpectDetails() {
  static const std::string details = [] {
    std::string text;
    for (const std::string& group : Groups(true))
      text += (text.empty() ? "  expect " : "\n  expect ") + group;
    return text;
  }();
  return details.c_str();
}

std::vector<std::string> ExpectCheckNames() {
  std::vector<std::string> names;
  for (const ExpectCheck& check : kChecks)
    if (names.empty() || names.back() != check.name) names.push_back(check.name);
  return names;
}

}  // namespace flyhost
