// The .win reader: one window line, then one control per line, with the
// columns, preset lines and items of the control above. Format in
// data/README.md.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "host/Windows.h"
#include "hostapi/HostTable.h"
#include "platform/RegularFile.h"

namespace flyhost {
namespace {

// The plug-in's window files are at most a few KB.
constexpr size_t kMaxWindowFileBytes = 1 << 20;

// The quoted flag outlives the quotes themselves, so the parser can tell the keyword or identifier
// ABCD from the text "ABCD".
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits a line into bare words and quoted strings; "#" at the start of a
// bare word ends the line.
bool Tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
  size_t i = 0, n = line.size();
  while (i < n) {
    unsigned char ch = static_cast<unsigned char>(line[i]);
    if (ch == ' ' || ch == '\t') {
      ++i;
      continue;
    }
    // Reached only between tokens, so a '#' inside a bare word such as a#b, or inside quotes, is
    // ordinary text.
    if (ch == '#') break;
    Token token;
    if (ch == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < n) {
        char c = line[i];
        if (c == '\\' && i + 1 < n && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          token.text += line[i + 1];
          i += 2;
        } else if (c == '"') {
          closed = true;
          ++i;
          break;
        } else {
          token.text += c;
          ++i;
        }
      }
      if (!closed) {
        error = "unterminated quoted text";
        return false;
      }
      // Two tokens need a blank between them: "a""b" is refused instead of being read as two texts
      // or joined into one.
      if (i < n && line[i] != ' ' && line[i] != '\t') {
        error = "text right after a closing quote";
        return false;
      }
    } else {
      while (i < n && line[i] != ' ' && line[i] != '\t') {
        // A quote may only open a token, so name="x" is an error and an attribute value can hold
        // no blanks.
        if (line[i] == '"') {
          error = "stray quote in '" + line.substr(0, i + 1) + "'";
          return false;
        }
        token.text += line[i++];
      }
    }
    out.push_back(std::move(token));
  }
  return true;
}

// Packs four bytes with the first one highest, so ABCD becomes 0x41424344. The length is counted
// in bytes, which means a non-ASCII character takes up more than one of the four.
bool ParseId(const Token& token, uint32_t& id, std::string& error) {
  if (token.quoted || token.text.size() != 4) {
    error = "identifier '" + token.text + "' is not four characters";
    return false;
  }
  const std::string& s = token.text;
  id = (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
       (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
  return true;
}

bool ParseInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: for "12x" strtol stops at the x and the text is refused. The
  // range test matters where long is wider than int. The output is written only on success.
  if (errno != 0 || *end != 0 || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

bool KindFromWord(const std::string& word, ControlKind& kind) {
  static const std::pair<const char*, ControlKind> kKinds[] = {
      {"list", ControlKind::List},   {"text", ControlKind::Text},
      {"label", ControlKind::Label}, {"button", ControlKind::Button},
      {"popup", ControlKind::Popup}, {"check", ControlKind::Check},
      {"radio", ControlKind::Radio}, {"picture", ControlKind::Picture},
      {"value", ControlKind::Value}, {"number", ControlKind::Number},
      {"menu", ControlKind::Menu},
  };
  for (const auto& entry : kKinds) {
    if (word == entry.first) {
      kind = entry.second;
      return true;
    }
  }
  return false;
}

// The simulator's file system ignores case: fall back to a name in the same
// folder that differs only in case.
std::string ResolvePath(const std::string& path) {
  namespace fs = std::filesystem;
  // With an error code the file system calls report failure here instead of throwing. An
  // unreadable folder just ends the search below.
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  fs::path p(path);
  fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::string wanted = p.filename().string();
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string key = lower(wanted);
  // Only the last path component is compared without case; the folders must match as the file
  // system wants them. If several names match, the first in directory order wins, and that order
  // is unspecified.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (lower(it->path().filename().string()) == key) {
      return p.has_parent_path() ? (dir / it->path().filename()).string()
                                 : it->path().filename().string();
    }
  }
  // With no match the path goes back as it was given, so the read that follows fails on the name
  // the caller asked for.
  return path;
}

// Builds a Window from token lines fed in file order. Set lineNumber before each Line call, and
// call Finish once after the last one. After an error the window is half filled, so the caller
// must drop it. The Window must outlive the parser, which holds only a reference.
class Parser {
 public:
  explicit Parser(Window& window) : window_(window) {}

  int lineNumber = 0;  // of the line being read

  // One line; false with error set when it is wrong.
  bool Line(const std::vector<Token>& t, std::string& error) {
    // Blank lines and lines with only a comment have no tokens. They are accepted even before the
    // window line.
    if (t.empty()) return true;
    if (t[0].quoted) {
      error = "a line starts with a keyword, not with quoted text";
      return false;
    }
    const std::string& word = t[0].text;
    if (word == "window") return WindowLine(t, error);
    if (!haveWindow_) {
      error = "the first line must be 'window ID \"title\"'";
      return false;
    }
    if (word == "column") return ColumnLine(t, error);
    if (word == "line") return ListLine(t, error);
    if (word == "item") return ItemLine(t, error);
    ControlKind kind;
    if (KindFromWord(word, kind)) return ControlLine(kind, t, error);
    error = "unknown keyword '" + word + "'";
    return false;
  }

  // Checks that need the whole file.
  bool Finish(std::string& error, int& line) {
    if (!haveWindow_) {
      error = "no window line";
      line = 0;
      return false;
    }
    // Labels are checked only here because a value control may name a label that comes further
    // down the file. Identifiers are unique within the window, so at most one control can match.
    for (size_t i = 0; i < window_.controls.size(); ++i) {
      const Control& c = window_.controls[i];
      if (c.label == 0) continue;
      const Control* label = nullptr;
      for (const Control& other : window_.controls)
        if (other.id == c.label) label = &other;
      if (!label || label->kind != ControlKind::Label) {
        char id[5];
        FourCCText(c.label, id);
        error = std::string("label=") + id + " names no label of this window";
        line = controlLines_[i];
        return false;
      }
    }
    return true;
  }

 private:
  bool WindowLine(const std::vector<Token>& t, std::string& error) {
    if (haveWindow_) {
      error = "a second window line";
      return false;
    }
    if (t.size() < 2) {
      error = "window line without an identifier";
      return false;
    }
    if (!ParseId(t[1], window_.id, error)) return false;
    if (t.size() > 3 || (t.size() == 3 && !t[2].quoted)) {
      error = "window line: expected 'window ID \"title\"'";
      return false;
    }
    if (t.size() == 3) window_.title = t[2].text;
    haveWindow_ = true;
    return true;
  }

  bool ControlLine(ControlKind kind, const std::vector<Token>& t, std::string& error) {
    if (t.size() < 2) {
      error = t[0].text + " without an identifier";
      return false;
    }
    Control c;
    c.kind = kind;
    if (!ParseId(t[1], c.id, error)) return false;
    // Identifiers are unique across all kinds of control, not just within one kind. The label
    // lookup in Finish relies on this.
    for (const Control& other : window_.controls) {
      if (other.id == c.id) {
        error = "identifier '" + t[1].text + "' used twice";
        return false;
      }
    }
    size_t i = 2;
    // The text is optional but must come right after the identifier; a quoted token after it or
    // among the attributes is an error.
    if (i < t.size() && t[i].quoted) c.text = t[i++].text;
    for (; i < t.size(); ++i) {
      if (t[i].quoted) {
        error = "a second quoted text";
        return false;
      }
      // The split is at the first '=', so a value may itself contain one. A word that begins with
      // '=' has no name and is refused.
      size_t eq = t[i].text.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = "unexpected '" + t[i].text + "' (attributes are name=value)";
        return false;
      }
      std::string name = t[i].text.substr(0, eq), value = t[i].text.substr(eq + 1);
      if (!Attribute(c, name, value, error)) return false;
    }
    window_.controls.push_back(std::move(c));
    // Pushed together with the control, so both vectors share one index and Finish can report the
    // line of a control it rejects.
    controlLines_.push_back(lineNumber);
    return true;
  }

  bool Attribute(Control& c, const std::string& name, const std::string& value,
                 std::string& error) {
    const ControlKind k = c.kind;
    bool fits = false, ok = true;
    if (name == "state") {
      fits = k == ControlKind::Check || k == ControlKind::Radio || k == ControlKind::Text;
      ok = ParseInt(value, c.state);
    } else if (name == "number") {
      fits = k == ControlKind::Value || k == ControlKind::Number;
      ok = ParseInt(value, c.number);
    } else if (name == "label") {
      fits = k == ControlKind::Value;
      ok = ParseId(Token{value, false}, c.label, error);
      // Returns at once to keep the message from ParseId, which the general "bad value" text below
      // would replace.
      if (!ok) return false;
    } else {
      error = "unknown attribute '" + name + "'";
      return false;
    }
    // Tested before the value, so state=x on a button is reported as an attribute that does not
    // apply, not as a bad number.
    if (!fits) {
      error = "attribute '" + name + "' does not apply to this kind of control";
      return false;
    }
    if (!ok) {
      error = "bad value '" + value + "' for " + name;
      return false;
    }
    return true;
  }

  // Looks at the newest control only: once a button follows a list, a further column line is an
  // error. The pointer is good until the next control is added, since growing the vector may move
  // its elements.
  Control* Last(std::initializer_list<ControlKind> kinds) {
    if (window_.controls.empty()) return nullptr;
    Control& c = window_.controls.back();
    for (ControlKind k : kinds)
      if (c.kind == k) return &c;
    return nullptr;
  }

  bool ColumnLine(const std::vector<Token>& t, std::string& error) {
    Control* list = Last({ControlKind::List});
    if (!list) {
      error = "column outside a list";
      return false;
    }
    ListColumn column;
    // A width of 0 is accepted and a negative one is not. The column is a local until every check
    // has passed, so a bad line adds nothing to the list.
    if (t.size() < 2 || t[1].quoted || !ParseInt(t[1].text, column.width) || column.width < 0) {
      error = "column: expected 'column WIDTH \"title\"'";
      return false;
    }
    if (t.size() > 3 || (t.size() == 3 && !t[2].quoted)) {
      error = "column: expected 'column WIDTH \"title\"'";
      return false;
    }
    if (t.size() == 3) column.title = t[2].text;
    list->columns.push_back(std::move(column));
    return true;
  }

  bool ListLine(const std::vector<Token>& t, std::string& error) {
    Control* list = Last({ControlKind::List});
    if (!list) {
      error = "line outside a list";
      return false;
    }
    // The number of cells is not compared with the number of columns, and a line without cells
    // adds an empty row.
    std::vector<std::string> cells;
    for (size_t i = 1; i < t.size(); ++i) {
      if (!t[i].quoted) {
        error = "line: cells are quoted texts";
        return false;
      }
      cells.push_back(t[i].text);
    }
    list->lines.push_back(std::move(cells));
    return true;
  }

  bool ItemLine(const std::vector<Token>& t, std::string& error) {
    Control* owner = Last({ControlKind::Popup, ControlKind::Menu});
    if (!owner) {
      error = "item outside a popup or menu";
      return false;
    }
    Item item;
    // Without an identifier of its own an item gets its position: the third one gets 2. Written
    // identifiers are four bytes without control characters, hence far larger numbers, so the two
    // sorts cannot collide.
    item.id = static_cast<uint32_t>(owner->items.size());
    size_t i = 1;
    if (i < t.size() && !t[i].quoted) {
      if (!ParseId(t[i], item.id, error)) return false;
      for (const Item& other : owner->items) {
        if (other.id == item.id) {
          error = "item '" + t[i].text + "' used twice";
          return false;
        }
      }
      ++i;
    }
    if (i < t.size() && t[i].quoted) item.text = t[i++].text;
    // Catches leftover tokens as well as the bare word "item".
    if (i != t.size() || t.size() == 1) {
      error = "item: expected 'item [ID] \"text\"'";
      return false;
    }
    owner->items.push_back(std::move(item));
    if (owner->kind == ControlKind::Popup) owner->selected = 0;  // shows its first item
    return true;
  }

  Window& window_;
  std::vector<int> controlLines_;  // file line of each control
  bool haveWindow_ = false;
};

}  // namespace

// Reads the file whole, then tokenizes and parses it line by line, stopping at the first error.
// Messages start with the path as given, followed by the line number where there is one.
bool ParseWindowFile(const std::string& path, Window& out, std::string& error) {
  std::string content, why;
  if (platform::ReadRegularFile(ResolvePath(path), &content, &why, kMaxWindowFileBytes) !=
      platform::FileRead::kRead) {
    error = path + ": cannot open the window file (" + why + ")";
    return false;
  }
  std::istringstream in(content);
  // Parsing fills this local window, and the caller's is replaced only after Finish has passed. On
  // failure the caller's window is unchanged.
  Window window;
  window.file = path;
  Parser parser(window);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    parser.lineNumber = number;
    // A UTF-8 byte order mark would otherwise become part of the first word, and "window" would
    // not be recognized.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    // Must come before the control character test, which would refuse every line of a file with
    // CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char c : line) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 && u != '\t') {
        error = path + ":" + std::to_string(number) + ": control character in the line";
        return false;
      }
    }
    std::vector<Token> tokens;
    if (!Tokenize(line, tokens, why) || !parser.Line(tokens, why)) {
      error = path;
      error += ":" + std::to_string(number) + ": ";
      error += why;
      return false;
    }
  }
  int at = 0;
  if (!parser.Finish(why, at)) {
    error = at > 0 ? path + ":" + std::to_string(at) + ": " + why : path + ": " + why;
    return false;
  }
  out = std::move(window);
  error.clear();
  return true;
}

std::vector<Window> RootWindowFiles() {
  std::vector<Window> windows;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    std::string ext = entry.path().extension().string();
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (ext != ".win" || !entry.is_regular_file(ec)) continue;
    Window w;
    std::string error;
    if (!ParseWindowFile(entry.path().string(), w, error)) continue;
    w.file = entry.path().filename().string();
    windows.push_back(std::move(w));
  }
  return windows;
}

}  // namespace flyhost
