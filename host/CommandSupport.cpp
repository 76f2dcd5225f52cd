/*
 * Turns command words into numbers and joined text, and turns controls and foreign text into
 * something fit to print. The functions keep no state and work on their arguments alone.
 * DescribeControl builds on the smaller ones: ControlKindName for the kind, ShownText for a
 * pop-up's selection and Quote around texts. ConsoleText is a separate filter, to be applied to
 * finished text before it reaches the terminal.
 */
#include "host/CommandSupport.h"

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace flyhost {

bool ParseDouble(const std::string& text, double* out) {
  // Without this test an empty text would pass as 0: nothing is converted, and end already stands
  // on the terminator.
  if (text.empty()) return false;
  // strtod reports overflow through errno but never resets it, so an older error would spoil a
  // good number.
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // Text left over, as in 12x, fails on *end; the isfinite test refuses inf and nan, which strtod
  // accepts. On failure *out keeps its value.
  if (errno != 0 || *end != 0 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ParseInt(const std::string& text, long* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // Base 10 is fixed, so 010 is ten, and 0x10 stops at the x and is refused.
  long v = std::strtol(text.c_str(), &end, 10);
  // Every number of the language fits 32 bits; larger ones are mistakes.
  if (errno != 0 || *end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *out = v;
  return true;
}

// Tokens are joined by one space each, whatever stood between them in the command; a start beyond
// the last token gives an empty text.
std::string Rest(const std::vector<Token>& a, size_t from) {
  std::string text;
  for (size_t i = from; i < a.size(); ++i) {
    if (i > from) text += ' ';
    text += a[i].text;
  }
  return text;
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

std::string ConsoleText(const std::string& text, bool keepLineBreaks) {
  std::string out;
  // The result is never longer than the input, since each step writes at most as many bytes as it
  // reads.
  out.reserve(text.size());
  size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // Tab and carriage return become '?' as well; the line feed is the one exception.
      bool shown = (c >= 0x20 && c != 0x7F) || (c == '\n' && keepLineBreaks);
      out += shown ? char(c) : '?';
      ++i;
      continue;
    }
    // A whole UTF-8 sequence passes, except an encoded C1 control (C2 80-9F);
    // a stray byte, which a terminal might read as C1, does not.
    size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // The chain above gives 3 for these bytes too, because they are above 0xE0; no UTF-8 sequence
    // starts with them.
    if (c >= 0xF5) length = 0;
    // A sequence cut off by the end of the text is not whole, and this test also keeps the loop
    // below within the text.
    bool whole = length > 0 && i + length <= n;
    for (size_t k = 1; whole && k < length; ++k)
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (whole && !(c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)) {
      out.append(text, i, length);
      i += length;
    } else {
      out += '?';
      // An encoded C1 control is skipped as a unit, so C2 85 gives one '?'. A broken sequence
      // loses only its first byte, and reading goes on at the next: E2 41 gives "?A".
      i += whole ? length : 1;
    }
  }
  return out;
}

const char* ControlKindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::List: return "list";
    case ControlKind::Text: return "text";
    case ControlKind::Label: return "label";
    case ControlKind::Button: return "button";
    case ControlKind::Popup: return "popup";
    case ControlKind::Check: return "check";
    case ControlKind::Radio: return "radio";
    case ControlKind::Picture: return "picture";
    case ControlKind::Value: return "value";
    case ControlKind::Number: return "number";
    case ControlKind::Menu: return "menu";
  }
  // Reached only by a value outside the listed kinds. A new kind needs its own case above.
  return "?";
}

std::string ShownText(const flyhost::Control& c) {
  if (c.kind == ControlKind::Popup)
    return c.selected >= 0 && size_t(c.selected) < c.items.size() ? c.items[c.selected].text : "";
  return c.text;
}

// The short form gives one line per control; full adds a line for each column, list line or item.
std::string DescribeControl(const flyhost::Control& c, bool full) {
  std::ostringstream out;
  out << "  " << ControlKindName(c.kind) << ' ' << CodeText(c.id);
  switch (c.kind) {
    case ControlKind::List:
      out << ": " << c.columns.size() << " column(s), " << c.lines.size() << " line(s), selection "
          << c.listSelection;
      if (full) {
        for (size_t i = 0; i < c.columns.size(); ++i)
          out << "\n    column " << i << ' ' << Quote(c.columns[i].title) << " width "
              << c.columns[i].width;
        for (size_t i = 0; i < c.lines.size(); ++i) {
          out << "\n    " << i << ':';
          for (auto& cell : c.lines[i]) out << ' ' << Quote(cell);
        }
      }
      break;
    case ControlKind::Popup:
    case ControlKind::Menu:
      out << ": " << c.items.size() << " item(s)";
      // A menu has items but no lasting selection to show.
      if (c.kind == ControlKind::Popup) out << ", selected " << Quote(ShownText(c));
      if (full)
        for (size_t i = 0; i < c.items.size(); ++i)
          out << "\n    " << i << ' ' << CodeText(c.items[i].id) << ' ' << Quote(c.items[i].text);
      break;
    case ControlKind::Check:
    case ControlKind::Radio: out << ": " << (c.state ? "on" : "off") << ' ' << Quote(c.text); break;
    case ControlKind::Value:
    case ControlKind::Number: out << ": " << c.number << ' ' << Quote(c.text); break;
    case ControlKind::Text:
      // State 1 marks a text field whose content must not be shown: it prints one star per byte,
      // so abc gives ***.
      out << ": " << Quote(c.state == 1 ? std::string(c.text.size(), '*') : c.text);
      break;
    default: out << ": " << Quote(c.text); break;
  }
  return out.str();
}

}  // namespace flyhost
