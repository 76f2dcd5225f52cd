// Memory, thread and open-file counts of this process, for the soak runs.
#pragma once

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace soak {

constexpr int kCycles = 1000;
constexpr int kWarmUp = 20;
// The memory may grow by a small fixed amount (the allocator's and the
// kernel's own bookkeeping settling) and by at most this much per cycle: a
// loss of a few hundred bytes a cycle shows over the run.
constexpr long kGrowthSlackKb = 512;
constexpr long kGrowthBytesPerCycle = 32;
inline long GrowthBoundKb(int cycles) {
  return kGrowthSlackKb + long(cycles) * kGrowthBytesPerCycle / 1024;
}

inline long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

inline int Entries(const char* folder) {
  int n = 0;
  if (DIR* dir = opendir(folder)) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n;
}

struct Figures {
  long rssKb;
  int threads, files;
};
inline Figures Now() {
  return {ResidentKb(), Entries("/proc/self/task"), Entries("/proc/self/fd")};
}

inline void Report(const char* what, const Figures& before, const Figures& after,
                   int cycles = kCycles) {
  std::printf(
      "soak %s: %d cycles, RSS %ld kB -> %ld kB (%+ld kB), threads %d -> %d, "
      "open files %d -> %d\n",
      what, cycles, before.rssKb, after.rssKb, after.rssKb - before.rssKb, before.threads,
      after.threads, before.files, after.files);
  std::fflush(stdout);
}

inline void ExpectNoGrowth(const Figures& before, const Figures& after, int cycles = kCycles) {
  EXPECT_EQ(before.threads, after.threads) << "threads left behind";
  EXPECT_EQ(before.files, after.files) << "sockets or files left open";
  EXPECT_LT(after.rssKb - before.rssKb, GrowthBoundKb(cycles));
}

}  // namespace soak
