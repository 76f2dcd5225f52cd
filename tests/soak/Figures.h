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
constexpr long kGrowthBoundKb = 2048;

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

inline void Report(const char* what, const Figures& before, const Figures& after) {
  std::printf(
      "soak %s: %d cycles, RSS %ld kB -> %ld kB (%+ld kB), threads %d -> %d, "
      "open files %d -> %d\n",
      what, kCycles, before.rssKb, after.rssKb, after.rssKb - before.rssKb, before.threads,
      after.threads, before.files, after.files);
  std::fflush(stdout);
}

inline void ExpectNoGrowth(const Figures& before, const Figures& after) {
  EXPECT_EQ(before.threads, after.threads) << "threads left behind";
  EXPECT_EQ(before.files, after.files) << "sockets or files left open";
  EXPECT_LT(after.rssKb - before.rssKb, kGrowthBoundKb);
}

}  // namespace soak
