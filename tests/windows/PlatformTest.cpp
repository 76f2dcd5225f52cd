// The Win32 back-ends of platform/, as .exe under Wine: what the POSIX
// build's tests check of their POSIX halves.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/DataProtect.h"
#include "platform/FolderFile.h"
#include "platform/Process.h"
#include "platform/Random.h"
#include "platform/RegularFile.h"
#include "platform/Registry.h"
#include "platform/WakeUp.h"

namespace {

// A folder of its own under the Windows temp folder, removed afterwards.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof base, base), 0u);
    dir_ = std::string(base) + "corva-" + std::to_string(GetCurrentProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr)) << dir_;
  }
  void TearDown() override {
    std::string rm = "cmd.exe /c rmdir /s /q \"" + dir_ + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(nullptr, &rm[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      WaitForSingleObject(pi.hProcess, 10000);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
  }
  std::string dir_;
};

TEST(DataProtectTest, ASealedSecretOpensAgainAndAChangedOneDoesNot) {
  std::string stored, plain, why;
  ASSERT_TRUE(platform::ProtectSecret("pass:word 1", stored, &why)) << why;
  EXPECT_TRUE(platform::IsProtectedSecret(stored));
  EXPECT_EQ(stored.find("pass:word"), std::string::npos) << "the secret is not kept in clear";
  ASSERT_TRUE(platform::UnprotectSecret(stored, plain, &why)) << why;
  EXPECT_EQ(plain, "pass:word 1");

  struct Case {
    std::string stored;
    const char* why;
  } cases[] = {
      {"plain text", "not a protected value"},
      {"dpapi1:***", "the stored value is damaged"},
      {stored.substr(0, stored.size() - 8) + (stored.back() == 'A' ? "BBBBBBBB" : "AAAAAAAA"),
       "the stored value was changed or sealed by another user"},
  };
  for (const Case& c : cases) {
    std::string opened = "untouched";
    why.clear();
    EXPECT_FALSE(platform::UnprotectSecret(c.stored, opened, &why)) << c.stored;
    EXPECT_EQ(opened, "untouched");
    EXPECT_EQ(why, c.why) << c.stored;
  }
}

TEST_F(TempFolder, TheWeatherFileIsWrittenOnlyAsAPlainFileInAPlainFolder) {
  std::string why;
  std::FILE* file = platform::CreateStreamInFolder(dir_, "CVMetarTemp.txt", &why);
  ASSERT_NE(file, nullptr) << why;
  std::fputs("EDDF 041250Z", file);
  std::fclose(file);
  std::string content;
  ASSERT_EQ(platform::ReadRegularFile(dir_ + "\\CVMetarTemp.txt", &content, &why, 100),
            platform::FileRead::kRead);
  EXPECT_EQ(content, "EDDF 041250Z");
  // Made anew (emptied) each time.
  file = platform::CreateStreamInFolder(dir_, "CVMetarTemp.txt", &why);
  ASSERT_NE(file, nullptr) << why;
  std::fclose(file);
  platform::ReadRegularFile(dir_ + "\\CVMetarTemp.txt", &content, &why, 100);
  EXPECT_EQ(content, "");

  ASSERT_TRUE(CreateDirectoryA((dir_ + "\\sub").c_str(), nullptr));
  EXPECT_EQ(platform::CreateInFolder(dir_ + "\\missing", "f.txt", &why), -1);
  EXPECT_EQ(why, "the folder is missing");
  EXPECT_EQ(platform::CreateInFolder(dir_ + "\\CVMetarTemp.txt", "f.txt", &why), -1);
  EXPECT_EQ(why, "the folder is not a folder");
  EXPECT_EQ(platform::CreateInFolder(dir_, "sub", &why), -1);
  EXPECT_EQ(why.rfind("the file ", 0), 0u) << why;

  platform::RemoveFromFolder(dir_, "CVMetarTemp.txt");
  EXPECT_FALSE(platform::PathExists(dir_ + "\\CVMetarTemp.txt"));
  EXPECT_EQ(platform::ReadRegularFile(dir_ + "\\CVMetarTemp.txt", &content, &why, 100),
            platform::FileRead::kMissing);
}

TEST_F(TempFolder, AFileTooLargeIsRefusedWithItsSize) {
  std::string path = dir_ + "\\big.txt", content, why;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("0123456789", f);
  std::fclose(f);
  EXPECT_EQ(platform::ReadRegularFile(path, &content, &why, 4), platform::FileRead::kFailed);
  EXPECT_EQ(why, "too large: 10 bytes, at most 4");
}

// cmd.exe reads its command line back: arguments with blanks and quotes
// arrive whole, and the exit status comes back.
TEST(ProcessTest, ArgumentsArriveWholeAndTheExitStatusComesBack) {
  char system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
  const std::string cmd = std::string(system) + "\\cmd.exe";
  EXPECT_EQ(platform::RunWithInput({cmd, "/c", "exit 7"}, "", 10000), 7);
  EXPECT_EQ(platform::RunWithInput({cmd, "/c", "exit 0"}, "", 10000), 0);
  EXPECT_EQ(platform::RunWithInput({"C:\\no\\such\\program.exe"}, "", 1000), -1);
  EXPECT_EQ(platform::RunWithInput({"relative.exe"}, "", 1000), -1);
  EXPECT_EQ(platform::StartProgram({"C:\\no\\such\\program.exe"}), 2);
  EXPECT_EQ(platform::StartProgram({cmd, "/c", "exit 0"}), 33);
}

TEST(ProcessTest, AProgramThatTakesTooLongIsStopped) {
  char system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
  const std::string cmd = std::string(system) + "\\cmd.exe";
  DWORD start = GetTickCount();
  // A loop that never ends (a step of 0).
  EXPECT_EQ(platform::RunWithInput({cmd, "/c", "for /l %i in (1,0,2) do rem"}, "", 300), -1);
  EXPECT_LT(GetTickCount() - start, 10000u);
}

TEST(RegistryTest, TheDefaultValueOfAKeyIsReadAndAMissingKeyIsNot) {
  HKEY key;
  const char* path = "Software\\CorvaLinkTest\\App Paths\\roger.exe";
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  const char value[] = "C:\\Roger Wilco\\roger.exe";
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
  RegCloseKey(key);
  std::string read, why;
  EXPECT_TRUE(platform::ReadRegistryDefault(std::string("HKEY_CURRENT_USER\\") + path, 260, &read));
  EXPECT_EQ(read, value);
  // Refused, never cut, when it does not fit with its terminator.
  EXPECT_FALSE(platform::ReadRegistryDefault(std::string("HKEY_CURRENT_USER\\") + path,
                                             sizeof value - 1, &read));
  EXPECT_FALSE(platform::ReadRegistryDefault("HKEY_CURRENT_USER\\Software\\CorvaLinkTest\\none",
                                             260, &read));
  EXPECT_FALSE(platform::ReadRegistryDefault("NOT_A_ROOT\\x", 260, &read, &why));
  EXPECT_FALSE(why.empty());
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\CorvaLinkTest");
}

TEST(WakeUpTest, ASignalBeforeTheWaitIsKeptAndTakenOnce) {
  platform::WakeUp wake;
  ASSERT_TRUE(wake.Made());
  EXPECT_FALSE(wake.Wait(0));
  wake.Signal();
  EXPECT_TRUE(wake.Wait(0));
  EXPECT_FALSE(wake.Wait(50));
}

TEST(RandomTest, BytesDifferAndSecretsCompareByContent) {
  unsigned char a[32] = {}, b[32] = {};
  platform::RandomBytes(a, sizeof a);
  platform::RandomBytes(b, sizeof b);
  EXPECT_FALSE(platform::SameBytes(a, b, sizeof a));
  EXPECT_TRUE(platform::SameBytes(a, a, sizeof a));
}

}  // namespace
