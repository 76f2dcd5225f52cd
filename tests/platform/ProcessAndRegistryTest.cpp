// The registry substitute and program start: keys and their limits, files
// that are not regular, and what starting or running a program reports.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Process.h"
#include "platform/Registry.h"
#include "tests/support/Fifo.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
// Checks the registry file reader and the two ways of running a program, using real files, scripts
// and processes in a temporary folder. SetUp points XDG_CONFIG_HOME there, so RegistryPath() leads
// into that folder and a test can put a text, a folder or a FIFO in its place. StartProgram
// returns without waiting and reports a start as 31 or more. RunWithInput feeds the program, waits
// up to a limit in milliseconds and returns its exit status, or -1.
const char* const kKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\roger.exe";

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", temp_.path().c_str(), 1);
    // An output stream creates a file but no folders, so WriteRegistry needs this one to exist.
    fs::create_directories(temp_.path() + "/corvalink");
  }
  void WriteRegistry(const std::string& text) { std::ofstream(platform::RegistryPath()) << text; }
  std::string Script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    std::string path = temp_.path() + "/" + name;
    // The temporary stream is closed at the end of this statement. Linux refuses to execute a file
    // that is still open for writing, so this must precede any start.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), mode);
    return path;
  }
  corvatest::TempDir temp_;
};

TEST_F(PlatformTest, RegistryKeysAndTheirLimits) {
  // With the terminating zero 259 characters fill a limit of 260 exactly; one more is too long.
  std::string longest(259, 'p');
  // The key differs from kKey in case only, and its value has blanks around it and a carriage
  // return behind it, which must all be dropped.
  WriteRegistry(std::string("# comment = not a key\n") + "no equals sign here\n" +
                "hkey_local_machine\\SOFTWARE\\microsoft\\Windows\\CurrentVersion\\App Paths\\"
                "ROGER.EXE  =  /opt/roger/roger \r\n" +
                "Fits = " + longest + "\n" + "TooLong = " + longest + "p\n" + "Empty =\n");
  std::string value;
  ASSERT_TRUE(platform::ReadRegistryDefault(kKey, 260, &value)) << "keys ignore case";
  EXPECT_EQ("/opt/roger/roger", value);
  ASSERT_TRUE(platform::ReadRegistryDefault("fits", 260, &value));
  EXPECT_EQ(longest, value);
  // A marker to show that a refusal leaves the caller's string alone.
  value = "unchanged";
  EXPECT_FALSE(platform::ReadRegistryDefault("TooLong", 260, &value)) << "refused, not cut";
  EXPECT_EQ("unchanged", value);
  EXPECT_FALSE(platform::ReadRegistryDefault("Missing", 260, &value));
  EXPECT_FALSE(platform::ReadRegistryDefault("# comment", 260, &value));
  // A key with nothing behind the equals sign is found and empty, unlike a missing key, which
  // returns false.
  ASSERT_TRUE(platform::ReadRegistryDefault("Empty", 260, &value));
  EXPECT_EQ("", value);
}

TEST_F(PlatformTest, RegistryThatIsNoRegularFileIsNotRead) {
  std::string value;
  EXPECT_FALSE(platform::ReadRegistryDefault(kKey, 260, &value)) << "no file";
  fs::create_directories(platform::RegistryPath());
  EXPECT_FALSE(platform::ReadRegistryDefault(kKey, 260, &value)) << "a folder";
  // The folder has to go first, as a FIFO cannot be made where something already exists.
  fs::remove(platform::RegistryPath());
  ASSERT_TRUE(corvatest::MakeFifo(platform::RegistryPath()));
  // Starts as true, so only a call that really returned can turn it to false. Opening a FIFO for
  // reading normally blocks until a writer comes.
  bool found = true;
  EXPECT_TRUE(corvatest::ReturnsDespiteFifo(
      platform::RegistryPath(), [&] { found = platform::ReadRegistryDefault(kKey, 260, &value); }));
  EXPECT_FALSE(found);
}

// A giant in place of the registry file is refused by its size, and the
// reason names the file, its size and the limit.
TEST_F(PlatformTest, AGiantRegistryIsRefusedWithItsSizeAndTheLimit) {
  WriteRegistry(std::string(kKey) + " = /opt/roger/roger\n");
  // Extends the file to 1073741824 bytes with zeros. The valid entry stays at the top, so only the
  // size can be the reason for the refusal.
  ASSERT_EQ(0, truncate(platform::RegistryPath().c_str(), 1L << 30));
  std::string value, why;
  EXPECT_FALSE(platform::ReadRegistryDefault(kKey, 260, &value, &why));
  EXPECT_EQ(platform::RegistryPath() + ": too large: 1073741824 bytes, at most 65536", why);
  std::remove(platform::RegistryPath().c_str());
  EXPECT_FALSE(platform::ReadRegistryDefault(kKey, 260, &value, &why));
  // The reason from the call before must be emptied, not left standing.
  EXPECT_EQ("", why) << "a missing file is no fault";
}

TEST_F(PlatformTest, StartProgramReportsLikeWinExec) {
  std::string marker = temp_.path() + "/started";
  std::string good = Script("good", "touch '" + marker + "'\n");
  EXPECT_GE(platform::StartProgram({good}), 31);
  // The start does not wait for the script, so the marker is polled for up to 500 times 10 ms,
  // five seconds.
  for (int i = 0; i < 500 && !fs::exists(marker); ++i) usleep(10000);
  EXPECT_TRUE(fs::exists(marker));

  // As with WinExec, 2 stands for a file not found and 5 for access denied.
  EXPECT_EQ(2, platform::StartProgram({temp_.path() + "/missing"}));
  EXPECT_EQ(2, platform::StartProgram({"good"})) << "no search for a bare name";
  EXPECT_EQ(2, platform::StartProgram({}));
  EXPECT_EQ(5, platform::StartProgram({Script("plain", "exit 0\n", 0644)}));
  EXPECT_EQ(5, platform::StartProgram({temp_.path()})) << "a folder";
  // Executable but not runnable: the start fails after the fork, and says so.
  std::string broken = temp_.path() + "/broken";
  // The literal is split because E is a hex digit and would otherwise be read as part of the
  // escape.
  std::ofstream(broken) << "\x7f"
                        << "ELF not really";
  chmod(broken.c_str(), 0755);
  EXPECT_LT(platform::StartProgram({broken}), 31);
}

TEST_F(PlatformTest, RunWithInputGivesTheExitStatusAndEndsSlowPrograms) {
  std::string out = temp_.path() + "/input";
  std::string reader = Script("reader", "cat > '" + out + "'\nexit 7\n");
  EXPECT_EQ(7, platform::RunWithInput({reader}, "line one\nline two\n", 5000));
  // The script has ended by now, so its copy of the input is complete.
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ("line one\nline two\n", text);

  EXPECT_EQ(0, platform::RunWithInput({Script("deaf", "exit 0\n")}, "ignored", 5000))
      << "a program that never reads its input";
  // With exec the shell becomes the sleep itself, so ending the one process at 200 ms leaves no
  // child behind.
  EXPECT_EQ(-1, platform::RunWithInput({Script("slow", "exec sleep 30\n")}, "", 200));
  // Death by a signal yields no exit status. The -1 cannot be mistaken for one, since those run
  // from 0 to 255.
  EXPECT_EQ(-1, platform::RunWithInput({Script("killer", "kill -9 $$\n")}, "", 5000));
  EXPECT_EQ(-1, platform::RunWithInput({temp_.path() + "/missing"}, "", 5000));
}

}  // namespace
