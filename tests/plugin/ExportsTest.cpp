// The plug-in file exports its five entry points and nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

// Examines the built plug-in from outside, through the file at CORVA_PLUGIN_PATH: nm lists its
// dynamic symbols, then dlopen loads it and dlsym finds the functions to call. Comparing whole
// sets catches a missing symbol as well as an extra one.
TEST(Exports, ExactlyTheFiveEntryPoints) {
  std::string command = std::string("nm -D --defined-only ") + CORVA_PLUGIN_PATH;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::set<std::string> symbols;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    char address[64], type[8], name[400];
    // Each width is one below its buffer's size, which leaves room for the terminator. Lines
    // without three fields are skipped.
    if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) symbols.insert(name);
  }
  // A non-zero status means that the command failed, so its output would prove nothing.
  ASSERT_EQ(0, pclose(pipe));
  EXPECT_EQ((std::set<std::string>{"DLLGetSDKVersion", "DLLInitPrivate", "DLLGetReferenceNumber",
                                   "DLLInit", "DLLKill"}),
            symbols);
}

TEST(Exports, TheFileLoadsAndAnswersItsVersion) {
  void* module = dlopen(CORVA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, module) << dlerror();
  auto version = reinterpret_cast<int (*)()>(dlsym(module, "DLLGetSDKVersion"));
  ASSERT_NE(nullptr, version);
  EXPECT_EQ(200, version());
  auto initPrivate = reinterpret_cast<int (*)(const void*, int)>(dlsym(module, "DLLInitPrivate"));
  auto reference = reinterpret_cast<int (*)()>(dlsym(module, "DLLGetReferenceNumber"));
  ASSERT_NE(nullptr, initPrivate);
  ASSERT_NE(nullptr, reference);
  EXPECT_EQ(55, initPrivate(nullptr, 55));
  EXPECT_EQ(55, reference());
  dlclose(module);
}
