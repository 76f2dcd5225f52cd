#include "host/Completion.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>

#include "host/CommandSupport.h"
#include "host/CommandTable.h"
#include "host/CommandTokens.h"
#include "host/ExpectChecks.h"
#include "host/Host.h"

namespace flyhost {

namespace {

// The words of a line being typed: each with where it begins; the last one
// may be open (no closing quote yet).
struct Typed {
  std::vector<std::string> words;  // as typed, quotes and all
  std::vector<size_t> starts;
};

Typed Split(const std::string& line) {
  Typed typed;
  size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    size_t start = i;
    if (line[i] == '"') {
      ++i;
      while (i < n && line[i] != '"') i += line[i] == '\\' && i + 1 < n ? 2 : 1;
      if (i < n) ++i;
    } else {
      while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
    }
    typed.words.push_back(line.substr(start, i - start));
    typed.starts.push_back(start);
  }
  return typed;
}

// A word as the line needs it: quoted when it holds a blank or a quote.
std::string AsWord(const std::string& text) {
  if (!text.empty() && text.find_first_of(" \t\"#") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::optional<Window> OpenWindow(const std::string& word) {
  uint32_t id;
  if (!ParseCode(word, &id)) return std::nullopt;
  return Host::Get().windows.Snapshot(id);
}

const flyhost::Control* FindIn(const Window& w, const std::string& word) {
  uint32_t id;
  if (!ParseCode(word, &id)) return nullptr;
  for (const flyhost::Control& c : w.controls)
    if (c.id == id) return &c;
  return nullptr;
}

// The kinds of control a command works on; every kind when it names none.
bool Fits(const CommandEntry& entry, ControlKind kind) {
  return entry.kinds ? (entry.kinds & KindBit(kind)) != 0 : kind != ControlKind::Menu;
}

// The plug-in's settings that its README documents, offered before they are
// in the file (the host knows the plug-in only through what it documents).
const char* const kDocumentedKeys[] = {
    "AutoPopup", "AutoWeather",     "Callsign", "EnableNATServer", "Firstname",
    "Homebase",  "LastP2PDirectIP", "Lastname", "LowAIRes",        "MPDistance",
    "MapPort",   "MetarWebServer",  "Password", "ServerIP",        "Username"};
constexpr const char* kPluginSection = "Corvalink";

// The command line's dot commands, as the plug-in's .HELP lists them.
const char* const kDotCommands[] = {".ATIS", ".ACARS", ".PING", ".MSG", ".WX",
                                    ".MT",   ".RW",    ".RWK",  ".ATC", ".HELP"};

// In the case the pilot began them with.
std::vector<std::string> DotCommands(const std::string& partial) {
  bool lower = partial.size() > 1 && std::islower(static_cast<unsigned char>(partial[1]));
  std::vector<std::string> out;
  for (std::string command : kDotCommands) {
    if (lower)
      for (char& c : command) c = char(std::tolower(static_cast<unsigned char>(c)));
    out.push_back(command);
  }
  return out;
}

// Every window of a file in the root, open or not (help names them all).
std::vector<std::string> WindowFileCodes() {
  std::vector<std::string> codes;
  for (const Window& w : RootWindowFiles()) codes.push_back(CodeText(w.id));
  return codes;
}

std::vector<std::string> WindowCodes() {
  std::vector<std::string> codes;
  for (uint32_t id : Host::Get().windows.OpenWindows()) codes.push_back(CodeText(id));
  return codes;
}

// What may stand as word `at` (from 1) after the command.
std::vector<std::string> Offer(const CommandEntry& entry, const Typed& typed, size_t at) {
  std::vector<std::string> out;
  Word kind = at - 1 < entry.words.size() ? entry.words[at - 1] : Word::kNone;
  auto word = [&](size_t i) { return i < typed.words.size() ? typed.words[i] : std::string(); };
  switch (kind) {
    case Word::kNone: break;
    case Word::kWindow: out = WindowCodes(); break;
    case Word::kTopic:
      for (const CommandEntry& e : Commands()) out.push_back(e.name);
      for (const std::string& code : WindowCodes()) out.push_back(code);
      for (const std::string& code : WindowFileCodes()) out.push_back(code);
      break;
    case Word::kBarMenu:
      for (const Menu& menu : Host::Get().media.Menus()) out.push_back(AsWord(menu.title));
      break;
    case Word::kBarItem:
      for (const Menu& menu : Host::Get().media.Menus())
        if (AsWord(menu.title) == word(1))
          for (const MenuItem& item : menu.items) out.push_back(AsWord(item.title));
      break;
    case Word::kCheck: out = ExpectCheckNames(); break;
    case Word::kControl:
    case Word::kMenu:
      if (auto w = OpenWindow(word(1)))
        for (const flyhost::Control& c : w->controls)
          if (kind == Word::kMenu ? c.kind == ControlKind::Menu : Fits(entry, c.kind))
            out.push_back(CodeText(c.id));
      break;
    case Word::kMenuItem:
    case Word::kPopupItem:
    case Word::kCell:
      if (auto w = OpenWindow(word(1)))
        if (const flyhost::Control* c = FindIn(*w, word(2))) {
          for (const Item& item : c->items) {
            // An item without a code of its own is offered by its text.
            std::string code = CodeText(item.id);
            out.push_back(code.size() == 4 ? code : AsWord(item.text));
          }
          for (const auto& line : c->lines)
            for (const std::string& cell : line)
              if (!cell.empty()) out.push_back(AsWord(cell));
        }
      break;
    case Word::kFieldText:
      // The first word typed into the command line may be a dot command.
      if (word(2) == "text" && word(at)[0] == '.') out = DotCommands(word(at));
      break;
    case Word::kSection:
      for (const auto& [section, keys] : Host::Get().settings.Names()) out.push_back(section);
      break;
    case Word::kKey: {
      auto names = Host::Get().settings.Names();
      auto section = names.find(word(1));
      if (section != names.end()) out.assign(section->second.begin(), section->second.end());
      if (word(1) == kPluginSection)
        out.insert(out.end(), std::begin(kDocumentedKeys), std::end(kDocumentedKeys));
      break;
    }
  }
  return out;
}

}  // namespace

Completion CompleteLine(const std::string& beforeCursor) {
  Typed typed = Split(beforeCursor);
  bool fresh = beforeCursor.empty() || beforeCursor.back() == ' ' || beforeCursor.back() == '\t';
  // A closed quoted word is finished: nothing to add to it.
  if (!fresh && !typed.words.empty()) {
    const std::string& last = typed.words.back();
    if (last.size() > 1 && last[0] == '"' && last.back() == '"') return {};
  }
  if (fresh) {
    typed.words.emplace_back();
    typed.starts.push_back(beforeCursor.size());
  }
  size_t at = typed.words.size() - 1;
  const std::string& partial = typed.words[at];
  Completion result;
  result.start = typed.starts[at];
  std::vector<std::string> all;
  if (at == 0) {
    for (const CommandEntry& entry : Commands()) all.push_back(entry.name);
  } else if (const CommandEntry* entry = FindCommand(typed.words[0])) {
    all = Offer(*entry, typed, at);
  }
  for (const std::string& candidate : all)
    // A text with a control character (a hostile callsign in a list) cannot
    // be typed and must not reach the terminal.
    if (ConsoleText(candidate, false) == candidate &&
        candidate.compare(0, partial.size(), partial) == 0 &&
        std::find(result.candidates.begin(), result.candidates.end(), candidate) ==
            result.candidates.end())
      result.candidates.push_back(candidate);
  return result;
}

std::string CommonStart(const std::vector<std::string>& candidates) {
  if (candidates.empty()) return "";
  std::string common = candidates[0];
  for (const std::string& c : candidates) {
    size_t n = 0;
    while (n < common.size() && n < c.size() && common[n] == c[n]) ++n;
    common.resize(n);
  }
  return common;
}

bool KeptInHistory(const std::string& line) {
  std::vector<Token> a;
  if (!Tokenize(line, &a, nullptr) || a.empty()) return true;
  const CommandEntry* entry = FindCommand(a[0].text);
  if (!entry || a.size() <= 2) return true;
  if (entry->words[1] == Word::kKey) {  // a setting's value
    std::string key = a[2].text;
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    return key.find("password") == std::string::npos;
  }
  if (entry->words[2] == Word::kFieldText) {
    uint32_t w, c;
    if (!ParseCode(a[1].text, &w) || !ParseCode(a[2].text, &c)) return true;
    // A field that is not there may be a password field of a window yet to
    // open: only what is known to be no password is kept.
    auto control = Host::Get().windows.ControlSnapshot(w, c);
    return control && control->state != 1;  // 1: the host's password field
  }
  return true;
}

}  // namespace flyhost
