#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

#include "host/Host.h"
#include "host/HostApi.h"
#include "platform/DataProtect.h"
#include "plugin/HostApi.h"
#include "plugin/Settings.h"

namespace {

using corvatest::ReadWholeFile;

// The mask drops the file type bits, so a regular file made 0600 gives exactly 0600. A path that
// cannot be examined gives 0, which equals none of the modes expected here.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The plug-in's settings access, wired to the real host table and a store
// in a fresh folder, with the user's key folder there as well.
class PluginSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    config_ = root_ + "/config";
    settingsPath_ = root_ + "/flyhost.ini";
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    flyhost::BuildHostTable(g_hostTable);
    ASSERT_TRUE(Store().Load(settingsPath_));
  }
  void TearDown() override { Store().Flush(); }  // written before the folder goes

  // One store serves the whole process, so the tests count on Load in SetUp to replace what an
  // earlier test left in it.
  static flyhost::SettingsStore& Store() { return flyhost::Host::Get().settings; }

  // Goes past the plug-in, so a protected password comes back in its protected form.
  std::string StoredPassword() {
    std::string text;
    EXPECT_TRUE(Store().ReadString("Corvalink", "Password", text));
    return text;
  }

  std::string ReadPassword(int capacity = 15) {
    char buffer[600];
    // The preset tells a call that leaves the buffer alone ("preset") from one that clears it
    // ("").
    std::strcpy(buffer, "preset");
    ReadPasswordSetting(buffer, capacity);
    return buffer;
  }

  std::string KeyPath() const { return config_ + "/corvalink/secret.key"; }

  corvatest::TempDir temp_;
  std::string root_, config_, settingsPath_;
};

TEST_F(PluginSettingsTest, EmptyStoreKeepsTheCallersDefaults) {
  // Differing start values show that a missing key leaves the variable untouched instead of
  // setting one fixed default.
  int32_t autoWeather = 1, natServer = 0, serverIP = 3;
  ReadSettingInt(kKeyAutoWeather, autoWeather);
  ReadSettingInt(kKeyEnableNATServer, natServer);
  ReadSettingInt(kKeyServerIP, serverIP);
  EXPECT_EQ(autoWeather, 1);
  EXPECT_EQ(natServer, 0);
  EXPECT_EQ(serverIP, 3);

  char callsign[15] = "NEWBIE";
  ReadSettingText(kKeyCallsign, callsign, sizeof callsign);
  EXPECT_STREQ(callsign, "NEWBIE");
  EXPECT_EQ(ReadPassword(), "preset");

  // Reading alone makes no key.
  struct stat st;
  EXPECT_NE(stat(KeyPath().c_str(), &st), 0);
}

TEST_F(PluginSettingsTest, ValuesRoundTripUnderTheirNamesInTheHostStore) {
  struct Case {
    const char* key;
    const char* name;
  } cases[] = {
      {kKeyServerIP, "ServerIP"},
      {kKeyCallsign, "Callsign"},
      {kKeyUsername, "Username"},
      {kKeyPassword, "Password"},
      {kKeyFirstname, "Firstname"},
      {kKeyLastname, "Lastname"},
      {kKeyHomebase, "Homebase"},
      {kKeyAutoPopup, "AutoPopup"},
      {kKeyMPDistance, "MPDistance"},
      {kKeyAutoWeather, "AutoWeather"},
      {kKeyEnableNATServer, "EnableNATServer"},
      {kKeyLowAIRes, "LowAIRes"},
      {kKeyLastP2PDirectIP, "LastP2PDirectIP"},
  };
  int32_t n = 100;
  for (const Case& c : cases) {
    WriteSettingInt(c.key, n);
    int32_t stored = 0;
    ASSERT_TRUE(Store().ReadInt("Corvalink", c.name, stored)) << c.name;
    EXPECT_EQ(stored, n);
    int32_t back = -1;
    ReadSettingInt(c.key, back);
    EXPECT_EQ(back, n++);
  }

  // A text is cut to the caller's capacity.
  WriteSettingText(kKeyCallsign, "ABCDEFGHIJKLMNOPQRST");
  char callsign[15] = "NEWBIE";
  ReadSettingText(kKeyCallsign, callsign, sizeof callsign);
  EXPECT_STREQ(callsign, "ABCDEFGHIJKLMN");

  // And the values are on disk, not only in memory.
  ASSERT_TRUE(Store().Load(settingsPath_));
  int32_t distance = 0;
  ReadSettingInt(kKeyMPDistance, distance);
  EXPECT_EQ(distance, 108);
}

TEST_F(PluginSettingsTest, AnEmptyPasswordIsStoredEmptyWithoutAKey) {
  ASSERT_TRUE(WritePasswordSetting("s3cret!"));
  std::remove(KeyPath().c_str());
  ASSERT_TRUE(WritePasswordSetting(""));
  EXPECT_EQ(StoredPassword(), "");
  EXPECT_EQ(ReadPassword(), "");
  struct stat st;
  EXPECT_NE(stat(KeyPath().c_str(), &st), 0) << "a key was made for nothing";
}

TEST_F(PluginSettingsTest, PasswordIsStoredProtectedAndReadsBackPlain) {
  ASSERT_TRUE(WritePasswordSetting("s3cret!"));
  const std::string stored = StoredPassword();
  EXPECT_TRUE(platform::IsProtectedSecret(stored));
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  ASSERT_TRUE(Store().Flush());
  EXPECT_EQ(ReadWholeFile(settingsPath_).find("s3cret"), std::string::npos);

  // A private key file in a private folder.
  EXPECT_EQ(platform::SecretKeyPath(), KeyPath());
  EXPECT_EQ(ModeOf(KeyPath()), 0600u);
  EXPECT_EQ(ModeOf(config_ + "/corvalink"), 0700u);
  EXPECT_EQ(ReadWholeFile(KeyPath()).size(), 32u);

  EXPECT_EQ(ReadPassword(), "s3cret!");
  ASSERT_TRUE(Store().Load(settingsPath_));  // from disk again
  EXPECT_EQ(ReadPassword(), "s3cret!");
  EXPECT_EQ(ReadPassword(4), "s3c");

  // The same key serves later writes.
  const std::string key = ReadWholeFile(KeyPath());
  ASSERT_TRUE(WritePasswordSetting("other"));
  EXPECT_EQ(ReadWholeFile(KeyPath()), key);
  EXPECT_EQ(ReadPassword(), "other");
}

TEST_F(PluginSettingsTest, APlainPasswordIsReadAndProtectedWhenWritten) {
  Store().WriteString("Corvalink", "Password", "plainpw");
  const std::string plain = ReadPassword();
  EXPECT_EQ(plain, "plainpw");
  EXPECT_EQ(StoredPassword(), "plainpw");  // reading does not rewrite

  ASSERT_TRUE(WritePasswordSetting(plain.c_str()));
  EXPECT_NE(StoredPassword(), "plainpw");
  EXPECT_TRUE(platform::IsProtectedSecret(StoredPassword()));
  EXPECT_EQ(ReadPassword(), "plainpw");
}

TEST_F(PluginSettingsTest, TamperedOrForeignPasswordReadsAsEmpty) {
  ASSERT_TRUE(WritePasswordSetting("s3cret"));
  const std::string good = StoredPassword();
  const std::string key = ReadWholeFile(KeyPath());

  std::string flipped = good;
  size_t mid = 5 + (good.size() - 5) / 2;
  flipped[mid] = flipped[mid] == 'A' ? 'B' : 'A';

  // Sealed with somebody else's key.
  setenv("XDG_CONFIG_HOME", (root_ + "/elsewhere").c_str(), 1);
  std::string foreign;
  ASSERT_TRUE(platform::ProtectSecret("s3cret", foreign));
  setenv("XDG_CONFIG_HOME", config_.c_str(), 1);

  const std::string cases[] = {
      flipped, good.substr(0, good.size() - 4), good + "AAAA",
      "sbx1:", "sbx1:!!!!not base64",           "sbx1:AAAA",
      foreign,
  };
  for (const std::string& bad : cases) {
    SCOPED_TRACE(bad);
    Store().WriteString("Corvalink", "Password", bad);
    EXPECT_EQ(ReadPassword(), "");
  }
  EXPECT_EQ(ReadWholeFile(KeyPath()), key);
}

TEST_F(PluginSettingsTest, UntrustedKeyFileIsRefusedAndNeverReplaced) {
  struct Case {
    const char* name;
    mode_t mode;
    size_t size;
  } cases[] = {
      {"readable by others", 0644, 32},
      {"too short", 0600, 16},
      {"too long", 0600, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::system(("rm -rf '" + config_ + "'").c_str());
    ASSERT_TRUE(WritePasswordSetting("old"));
    const std::string stored = StoredPassword();

    std::string key = ReadWholeFile(KeyPath());
    key.resize(c.size, 'x');
    std::ofstream(KeyPath(), std::ios::binary | std::ios::trunc) << key;
    ASSERT_EQ(chmod(KeyPath().c_str(), c.mode), 0);

    EXPECT_FALSE(WritePasswordSetting("new"));
    EXPECT_EQ(StoredPassword(), stored);  // the old value stays
    EXPECT_EQ(ReadPassword(), "");        // an untrusted key opens nothing
    EXPECT_EQ(ReadWholeFile(KeyPath()), key);
    EXPECT_EQ(ModeOf(KeyPath()), c.mode);
  }
}

TEST_F(PluginSettingsTest, WithoutAKeyThePlainPasswordIsNeverStored) {
  // The key folder cannot be made under a regular file.
  std::ofstream(root_ + "/plainfile") << "x";
  setenv("XDG_CONFIG_HOME", (root_ + "/plainfile").c_str(), 1);
  Store().WriteString("Corvalink", "Password", "before");

  EXPECT_FALSE(WritePasswordSetting("s3cret"));
  EXPECT_EQ(StoredPassword(), "before");
  EXPECT_EQ(ReadWholeFile(settingsPath_).find("s3cret"), std::string::npos);
}

// A key that cannot be made says why, with the system's text.
TEST_F(PluginSettingsTest, AKeyThatCannotBeMadeSaysWhy) {
  std::ofstream(root_ + "/plainfile") << "x";
  // Longer than the 255 bytes that common file systems allow for one name.
  const std::string longName(300, 'n');
  struct Case {
    std::string config, why;
  } cases[] = {
      {root_ + "/plainfile", root_ + "/plainfile/corvalink/secret.key: Not a directory"},
      {root_ + "/" + longName,
       root_ + "/" + longName + "/corvalink/secret.key: File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    setenv("XDG_CONFIG_HOME", c.config.c_str(), 1);
    std::string why;
    EXPECT_FALSE(WritePasswordSetting("s3cret", &why));
    // The reason names the key file even though it is the folder above it that cannot be made.
    EXPECT_EQ(c.why, why);
  }
}

TEST(SecretKeyPathTest, FollowsTheUsersConfigurationFolder) {
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* expected;
  } cases[] = {
      {"/x/conf", "/x/conf/corvalink/secret.key"},
      {nullptr, "/home/pilot/.config/corvalink/secret.key"},
      {"", "/home/pilot/.config/corvalink/secret.key"},
      {"relative/conf", "/home/pilot/.config/corvalink/secret.key"},  // ignored
  };
  setenv("HOME", "/home/pilot", 1);
  for (const Case& c : cases) {
    if (c.xdg)
      setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::SecretKeyPath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

}  // namespace
