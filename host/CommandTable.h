// flyhost's commands, one entry each. The dispatcher, `help`, the usage
// texts and the console's completion all read this table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/Commands.h"
#include "host/Windows.h"

namespace flyhost {

// What a word after the command's name stands for, so Tab can offer it.
enum class Word : uint8_t {
  kNone,
  kWindow,     // an open window's code
  kControl,    // a control of the window named before it
  kMenu,       // a menu of that window
  kMenuItem,   // an item of the menu named before it
  kPopupItem,  // an item of the pop-up named before it
  kCell,       // a cell text of the list named before it
  kSection,    // a section of the settings store
  kKey,        // a key of the section named before it
  kTopic,      // a command or an open window
  kCheck,      // a check of `expect`
  kBarMenu,    // a menu of the menu bar, by its title
  kBarItem,    // an item of the bar menu named before it, by its title
  kFieldText,  // the text typed into the field named before it
};

// The kinds of control a command works on, for Tab to offer.
constexpr uint16_t KindBit(ControlKind kind) { return uint16_t(1u << unsigned(kind)); }

struct CommandEntry {
  const char* name;
  const char* args;     // what follows the name in its usage; "" for none
  const char* help;     // one line for `help`
  const char* example;  // a whole line, for `help COMMAND`
  CommandRunner::Handler run;
  std::array<Word, 3> words;  // the first words after the name
  const char* details;        // more lines for `help COMMAND`, or ""
  uint16_t kinds = 0;         // KindBit of each control kind it takes; 0: all but menus
};

// In the order `help` lists them.
const std::vector<CommandEntry>& Commands();
const CommandEntry* FindCommand(const std::string& name);
// "usage: NAME ARGS", or "usage: NAME (no arguments)".
std::string Usage(const CommandEntry& entry);
std::string UsageOf(const std::string& name);

}  // namespace flyhost
