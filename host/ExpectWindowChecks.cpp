// The checks of `expect` on the windows and their controls.
#include <optional>

#include "host/CommandSupport.h"
#include "host/ExpectReaders.h"
#include "host/Host.h"

namespace flyhost::expect {

namespace {

// Serves both open and closed. The window is looked up anew at each test, so the answer can change
// while frames run. The reason is written even when the test holds; Expect reads it only on
// failure.
Condition OpenIs(uint32_t w, bool wantOpen) {
  return [w, wantOpen](std::string* why) {
    bool is = Host::Get().windows.IsOpen(w);
    *why = is ? "it is open" : "it is closed";
    return is == wantOpen;
  };
}

}  // namespace

bool ReadOpen(const ExpectArgs& x, Condition* condition) {
  *condition = OpenIs(x.window, true);
  return true;
}

bool ReadClosed(const ExpectArgs& x, Condition* condition) {
  *condition = OpenIs(x.window, false);
  return true;
}

bool ReadTop(const ExpectArgs& x, Condition* condition) {
  *condition = [w = x.window](std::string* why) {
    // A top window of 0 means that none is open.
    uint32_t top = Host::Get().windows.TopWindow();
    *why = top ? "the top window is " + CodeText(top) : "no window is open";
    return top == w;
  };
  return true;
}

bool ReadOpened(const ExpectArgs& x, Condition* condition) {
  long n;
  // The row takes exactly two words, so a[3] is there. A bad number is refused here, which gives
  // the usage at once instead of a wait for the time-out.
  if (!ParseInt(x.a[3].text, &n)) return false;
  *condition = [w = x.window, n](std::string* why) {
    int count = Host::Get().windows.OpenCount(w);
    *why = "opened " + std::to_string(count) + " time(s)";
    // The match is exact: when 2 is wanted, a count of 3 does not hold.
    return count == n;
  };
  return true;
}

namespace {

// The control a check reads, or why there is none.
struct ControlAt {
  uint32_t w, c;
  // The codes as typed, kept for the failure texts.
  std::string wname, cname;

  explicit ControlAt(const ExpectArgs& x)
      : w(x.window), c(x.control), wname(x.a[2].text), cname(x.a[3].text) {}
  // Called at each test, so a window or control that appears during the wait is still found. When
  // it returns nothing, why is already filled in and the caller just answers false.
  std::optional<Control> Get(std::string* why) const {
    auto& windows = Host::Get().windows;
    if (!windows.IsOpen(w)) {
      *why = "window " + wname + " is not open";
      return std::nullopt;
    }
    auto control = windows.ControlSnapshot(w, c);
    if (!control) *why = "window " + wname + " has no control " + cname;
    return control;
  }
};

}  // namespace

// The lines of a list, the items of a pop-up.
bool ReadCount(const ExpectArgs& x, Condition* condition) {
  long n;
  if (!ParseInt(x.a[4].text, &n)) return false;
  *condition = [at = ControlAt(x), n](std::string* why) {
    auto control = at.Get(why);
    if (!control) return false;
    // Any kind other than a list is counted by its items.
    size_t count =
        control->kind == ControlKind::List ? control->lines.size() : control->items.size();
    *why = "the count is " + std::to_string(count);
    return long(count) == n;
  };
  return true;
}

bool ReadCell(const ExpectArgs& x, Condition* condition) {
  long n, col;
  if (!ParseInt(x.a[4].text, &n) || !ParseInt(x.a[5].text, &col)) return false;
  *condition = [at = ControlAt(x), n, col, text = x.a[6].text](std::string* why) {
    auto control = at.Get(why);
    if (!control) return false;
    // Lines count from 0: in a list of 3 lines, 2 is the last and 3 fails with the line count.
    if (n < 0 || size_t(n) >= control->lines.size()) {
      *why = "the list has " + std::to_string(control->lines.size()) + " line(s)";
      return false;
    }
    const auto& cells = control->lines[size_t(n)];
    // A column outside the line reads as an empty cell, so expecting empty text there holds.
    std::string cell = col >= 0 && size_t(col) < cells.size() ? cells[size_t(col)] : "";
    *why = "the cell is " + Quote(cell);
    return cell == text;
  };
  return true;
}

bool ReadText(const ExpectArgs& x, Condition* condition) {
  *condition = [at = ControlAt(x), text = x.a[4].text](std::string* why) {
    auto control = at.Get(why);
    if (!control) return false;
    std::string shown = ShownText(*control);
    // A password field's text is never printed.
    bool hidden = control->kind == ControlKind::Text && control->state == 1;
    *why = hidden ? std::string("the (hidden) text differs") : "the text is " + Quote(shown);
    // A hidden text is still compared in full; only the message leaves it out.
    return shown == text;
  };
  return true;
}

bool ReadChecked(const ExpectArgs& x, Condition* condition) {
  long n;
  if (!ParseInt(x.a[4].text, &n) || (n != 0 && n != 1)) return false;
  *condition = [at = ControlAt(x), n](std::string* why) {
    auto control = at.Get(why);
    if (!control) return false;
    *why = std::string("it is ") + (control->state ? "on" : "off");
    // Every state but 0 counts as on, so a state of 2 meets an expected 1.
    return (control->state != 0) == (n == 1);
  };
  return true;
}

}  // namespace flyhost::expect
