// The checks of `expect`, one row each: the name a script writes, how many
// words follow it and what the first of them name, how the row reads them,
// and its failure text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/CommandTokens.h"
#include "host/PluginLink.h"

namespace flyhost {

// Holds or not; says what it saw in why.
using Condition = std::function<bool(std::string* why)>;

// The command runner's own records, which some checks read and move on.
struct ExpectRecords {
  size_t* historyCursor;  // output events before it are used up by `expect history`
  CallTime* longestCall;  // of any call into the plug-in, since the last `expect frames`
};

// What a row reads: every token of the line ("expect" and the name first)
// and the window and control codes of a[2] and a[3] when the row names them.
struct ExpectArgs {
  const std::vector<Token>& a;
  ExpectRecords records;
  uint32_t window = 0;
  uint32_t control = 0;
};

enum class ExpectNames { kNothing, kWindow, kControl };

struct ExpectCheck {
  const char* name;
  size_t minArgs, maxArgs;  // words after the name
  ExpectNames names;        // what the first of them are
  bool waits;               // frames run until it holds or the time-out passes; else tested once
  // The condition, or false when the words do not fit (the usage).
  bool (*read)(const ExpectArgs& args, Condition* condition);
  std::string (*failure)(const ExpectArgs& args, double timeout, const std::string& why);
  const char* words;  // what follows the name, for the usage
  const char* note;   // what it checks, for `help expect`, or ""
};

// The row of that name that takes so many words after it; null when none.
const ExpectCheck* FindExpectCheck(const std::string& name, size_t words);
// Each name once, in the table's order.
std::vector<std::string> ExpectCheckNames();
// The usage of `expect` after its name: the rows in order, those of the same
// words one after another as "a|b WORDS", joined by " | ".
const char* ExpectUsageWords();
// The lines of `help expect`: the same, one line each, with each row's note.
const char* ExpectDetails();

}  // namespace flyhost
