// The configuration and cache folders: one rule for both, a relative XDG
// value is ignored.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/ConfigFolder.h"

namespace {

// Sets HOME and the two XDG variables in the process environment, then compares both folder
// functions with literal paths. The table test gives both variables the same value, so one row
// checks both functions; the second test sets one and unsets the other. Both tests put all three
// variables into a known state first, because environment changes outlast a test within one
// process.
TEST(UserFoldersTest, AnAbsoluteXdgValueElseTheHomeFolder) {
  struct Case {
    const char* value;  // nullptr: unset
    const char* config;
    const char* cache;
  } cases[] = {
      {"/x/base", "/x/base/corvalink", "/x/base/corvalink"},
      {nullptr, "/home/pilot/.config/corvalink", "/home/pilot/.cache/corvalink"},
      {"", "/home/pilot/.config/corvalink", "/home/pilot/.cache/corvalink"},
      {"relative/base", "/home/pilot/.config/corvalink", "/home/pilot/.cache/corvalink"},
      {"./base", "/home/pilot/.config/corvalink", "/home/pilot/.cache/corvalink"},
  };
  setenv("HOME", "/home/pilot", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      // Unset and empty are separate cases: setenv with "" leaves the variable defined, while
      // nullptr removes it.
      if (c.value)
        setenv(variable, c.value, 1);
      else
        unsetenv(variable);
    }
    EXPECT_EQ(platform::ConfigFolder(), c.config);
    EXPECT_EQ(platform::CacheFolder(), c.cache);
  }
}

TEST(UserFoldersTest, EachFolderReadsOnlyItsOwnVariable) {
  setenv("HOME", "/home/pilot", 1);
  setenv("XDG_CONFIG_HOME", "/conf", 1);
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(platform::ConfigFolder(), "/conf/corvalink");
  EXPECT_EQ(platform::CacheFolder(), "/home/pilot/.cache/corvalink");
}

}  // namespace
