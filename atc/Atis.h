// ATIS replies of controllers: "$CR" lines of the kind "ATIS" ("V" voice
// room, "T" text lines, "Z" expected logoff, "E" end), gathered and shown as
// one block in the history.
#pragma once

#include <string>

#include "wire/Texts.h"

// The most text lines one block shows; the others are counted.
constexpr size_t kMaxAtisLines = 30;
// The most controllers whose ATIS is awaited at once (the oldest is let go).
constexpr size_t kMaxAtisAwaited = 8;

// "$CR" lines: only ATIS replies of an awaited controller are taken.
void handleCR(const wire::ClientResponseView& line);
// The ATIS of this controller was asked for (tuning, ".ATIS"): its next
// block is shown.
void AwaitAtisFrom(const std::string& controller);
// The upkeep step of the own report: a block that had no line since the
// last step is shown as it is, marked incomplete.
void ShowStaleAtis();
