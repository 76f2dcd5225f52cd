#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

#include "host/Host.h"
#include "host/HostApi.h"
#include "host/SettingsStore.h"

namespace {

using corvatest::ReadWholeFile;
using flyhost::SettingsStore;

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the
// content is on disk when the function returns.
void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Gives the names in readdir's order, which is unspecified: sort them before comparing more than
// one. A folder that cannot be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(dir);
  }
  return names;
}

// Each test works in a temporary folder of its own. folder_ does not exist at the start, so a test
// that places a file by hand has to create it first.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    folder_ = root_ + "/not/yet";  // the store makes the folders
    path_ = folder_ + "/flyhost.ini";
  }

  // A second store reading what the first left on disk.
  std::unique_ptr<SettingsStore> Reloaded() {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns one.
    auto other = std::make_unique<SettingsStore>();
    std::string error;
    EXPECT_TRUE(other->Load(path_, &error)) << error;
    return other;
  }

  corvatest::TempDir temp_;
  std::string root_, folder_, path_;
};

TEST_F(SettingsStoreTest, MissingFileIsEmptyAndFirstWriteCreatesIt) {
  SettingsStore store;
  std::string error;
  ASSERT_TRUE(store.Load(path_, &error)) << error;
  EXPECT_EQ(store.Path(), path_);
  EXPECT_FALSE(store.Has("Corvalink", "Callsign"));
  struct stat st;
  EXPECT_NE(stat(folder_.c_str(), &st), 0) << "loading alone must not create anything";

  store.WriteString("Corvalink", "Callsign", "ABC123");
  ASSERT_TRUE(store.Flush());
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  std::string text;
  ASSERT_TRUE(Reloaded()->ReadString("Corvalink", "Callsign", text));
  EXPECT_EQ(text, "ABC123");
}

TEST_F(SettingsStoreTest, AbsentKeysLeaveTheValueAlone) {
  SettingsStore store;
  ASSERT_TRUE(store.Load(path_));
  store.WriteInt("Corvalink", "MPDistance", 20);
  store.WriteString("Corvalink", "Callsign", "ABC123");

  struct Case {
    const char* section;
    const char* key;
  } cases[] = {
      {"Corvalink", "Username"},    // key never written
      {"Other", "MPDistance"},      // right key, other section
      {"corvalink", "MPDistance"},  // sections are case-sensitive
      {"Corvalink", "mpdistance"},  // keys are case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    // Both variables start with values that were never stored, so a failed read that still wrote a
    // default such as 0 or "" would show.
    int32_t value = 42;
    std::string text = "preset";
    EXPECT_FALSE(store.ReadInt(c.section, c.key, value));
    EXPECT_FALSE(store.ReadString(c.section, c.key, text));
    EXPECT_FALSE(store.Has(c.section, c.key));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(text, "preset");
  }
}

TEST_F(SettingsStoreTest, IntegersAndTextsSurviveAReloadUnchanged) {
  const std::vector<int32_t> ints = {0, 1, -1, 20, INT32_MAX, INT32_MIN};
  const std::vector<std::string> texts = {
      "",
      "plain",
      "  leading and trailing spaces  ",
      "line1\nline2",
      "cr\rlf\r\n",
      "\n[Evil]\nInjected=1",
      "back\\slash\\n not a newline\\",
      "a=b=c",
      "[not a section]",
      "; not a comment",
      std::string("nul\0inside", 10),
      "\xc3\xa9t\xc3\xa9 \x01\x7f",
  };
  {
    SettingsStore store;
    ASSERT_TRUE(store.Load(path_));
    for (size_t i = 0; i < ints.size(); ++i)
      store.WriteInt("Ints", "i" + std::to_string(i), ints[i]);
    for (size_t i = 0; i < texts.size(); ++i)
      store.WriteString("Texts", "t" + std::to_string(i), texts[i]);
    // Awkward names stay names: they must not turn into sections or comments.
    store.WriteString("Sec]tion\n[X", "k=e[y;#\r\n", "v");
    store.WriteString("Case", "Key", "upper");
    store.WriteString("Case", "key", "lower");
  }

  auto reloaded = Reloaded();
  SettingsStore& store = *reloaded;
  for (size_t i = 0; i < ints.size(); ++i) {
    int32_t value = 7;
    ASSERT_TRUE(store.ReadInt("Ints", "i" + std::to_string(i), value));
    EXPECT_EQ(value, ints[i]);
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string text;
    ASSERT_TRUE(store.ReadString("Texts", "t" + std::to_string(i), text)) << i;
    EXPECT_EQ(text, texts[i]) << i;
  }
  std::string text;
  EXPECT_TRUE(store.ReadString("Sec]tion\n[X", "k=e[y;#\r\n", text));
  EXPECT_EQ(text, "v");
  EXPECT_FALSE(store.Has("Evil", "Injected"));
  EXPECT_FALSE(store.Has("X", "Injected"));
  ASSERT_TRUE(store.ReadString("Case", "Key", text));
  EXPECT_EQ(text, "upper");
  ASSERT_TRUE(store.ReadString("Case", "key", text));
  EXPECT_EQ(text, "lower");

  // One line per section header and per entry: nothing was injected.
  std::string file = ReadWholeFile(path_);
  size_t lines = std::count(file.begin(), file.end(), '\n');
  EXPECT_EQ(lines, 4 + ints.size() + texts.size() + 1 + 2);
  EXPECT_EQ(file.find('\r'), std::string::npos);
}

TEST_F(SettingsStoreTest, IntegerReadOfTextTakesItsLeadingNumber) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"12abc", 12},
      {"-7", -7},
      {"+5", 5},
      {"abc", 0},
      {"", 0},
      {" 42", 42},
      {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},
  };
  SettingsStore store;
  ASSERT_TRUE(store.Load(path_));
  for (const Case& c : cases) {
    // The same key is overwritten in each round, so only the current text can explain the number
    // read.
    store.WriteString("S", "k", c.text);
    int32_t value = 1234;
    // The read succeeds even for "abc" and "", which give 0: success means that the key exists,
    // not that its text is a number. Numbers out of range stop at the nearest limit, so
    // 99999999999 becomes 2147483647.
    EXPECT_TRUE(store.ReadInt("S", "k", value)) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
  }
}

TEST_F(SettingsStoreTest, GarbledLinesAreSkippedAndGoodOnesKept) {
  ASSERT_EQ(system(("mkdir -p '" + folder_ + "'").c_str()), 0);
  std::string junk(70000, 'x');
  WriteFile(path_,
            "orphan=before any section\n"
            "[Corvalink]\r\n"
            "Callsign=ABC123\r\n"
            "no separator here\n"
            "=no key\n"
            "; comment=1\n"
            "# comment=2\n"
            "   \n"
            "MPDistance=20\n"
            "Escaped=a\\nb\\\\\n"
            "Dup=first\n"
            "Dup=second\n"
            "[Broken\n"
            "lost=under a broken header\n"
            "[Tail] trailing\n"
            "lost2=under a broken header\n" +
                std::string("bin\0ary=1\n", 10) + junk + "\n" +
                "[Corvalink]\n"
                "Homebase=EDDF");  // last line without a newline

  SettingsStore store;
  std::string error;
  ASSERT_TRUE(store.Load(path_, &error)) << error;
  std::string text;
  int32_t value = 0;
  ASSERT_TRUE(store.ReadString("Corvalink", "Callsign", text));
  EXPECT_EQ(text, "ABC123");
  ASSERT_TRUE(store.ReadInt("Corvalink", "MPDistance", value));
  EXPECT_EQ(value, 20);
  ASSERT_TRUE(store.ReadString("Corvalink", "Escaped", text));
  EXPECT_EQ(text, "a\nb\\");
  ASSERT_TRUE(store.ReadString("Corvalink", "Dup", text));
  EXPECT_EQ(text, "second");
  ASSERT_TRUE(store.ReadString("Corvalink", "Homebase", text));
  EXPECT_EQ(text, "EDDF");
  for (const char* key : {"orphan", "lost", "lost2", "bin", "no separator here", ""}) {
    EXPECT_FALSE(store.Has("Corvalink", key)) << key;
    EXPECT_FALSE(store.Has("Broken", key)) << key;
    EXPECT_FALSE(store.Has("Tail", key)) << key;
  }

  // Loading does not rewrite the file, and a write keeps every line it could
  // not read: nothing stored is lost to a broken line.
  EXPECT_NE(ReadWholeFile(path_).find("no separator here"), std::string::npos);
  store.WriteString("Corvalink", "Username", "u1");
  ASSERT_TRUE(store.Flush());
  std::string rewritten = ReadWholeFile(path_);
  for (const char* line :
       {"orphan=before any section\n", "no separator here\n", "; comment=1\n",
        "[Broken\nlost=under a broken header\n", "[Tail] trailing\nlost2=under a broken header\n"})
    EXPECT_NE(rewritten.find(line), std::string::npos) << line;
  EXPECT_LT(rewritten.find("orphan="), rewritten.find("[Corvalink]")) << "still before any section";
  auto again = Reloaded();
  ASSERT_TRUE(again->ReadString("Corvalink", "Homebase", text));
  EXPECT_EQ(text, "EDDF");
  ASSERT_TRUE(again->ReadString("Corvalink", "Username", text));
  EXPECT_EQ(text, "u1");
}

TEST_F(SettingsStoreTest, EachWriteReplacesTheFileLeavingNoTemporaries) {
  SettingsStore store;
  ASSERT_TRUE(store.Load(path_));
  for (int i = 0; i < 20; ++i) {
    store.WriteInt("S", "k" + std::to_string(i % 5), i);
    ASSERT_TRUE(store.Flush());
    auto disk = Reloaded();  // the file is whole after every write
    int32_t value = -1;
    ASSERT_TRUE(disk->ReadInt("S", "k" + std::to_string(i % 5), value));
    EXPECT_EQ(value, i);
  }
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"flyhost.ini"});
}

TEST_F(SettingsStoreTest, AFailedSaveKeepsTheOldFileIntact) {
  SettingsStore store;
  ASSERT_TRUE(store.Load(path_));
  store.WriteString("Corvalink", "Callsign", "ABC123");
  store.WriteInt("Corvalink", "MPDistance", 20);
  ASSERT_TRUE(store.Flush());
  const std::string before = ReadWholeFile(path_);
  ASSERT_FALSE(before.empty());

  // Files may grow no larger than the old one: the next save cannot be written.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old, limit;
  getrlimit(RLIMIT_FSIZE, &old);
  limit = old;
  limit.rlim_cur = before.size();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  store.WriteString("Corvalink", "Lastname", std::string(4096, 'L'));
  EXPECT_FALSE(store.Flush()) << "the failed save is told";
  setrlimit(RLIMIT_FSIZE, &old);

  EXPECT_EQ(ReadWholeFile(path_), before);
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"flyhost.ini"});
  // Memory still has the new value, and the next save that fits writes it all.
  std::string text;
  EXPECT_TRUE(store.ReadString("Corvalink", "Lastname", text));
  store.WriteString("Corvalink", "Homebase", "EDDF");
  ASSERT_TRUE(store.Flush());
  auto disk = Reloaded();
  EXPECT_TRUE(disk->ReadString("Corvalink", "Lastname", text));
  EXPECT_EQ(text, std::string(4096, 'L'));
  EXPECT_TRUE(disk->ReadString("Corvalink", "Callsign", text));
  EXPECT_EQ(text, "ABC123");
}

TEST_F(SettingsStoreTest, AnUnreadableSettingsPathIsNeverOverwritten) {
  // Something that is not a readable file where the file should be: Load
  // fails and later writes stay in memory instead of replacing it.
  struct Case {
    const char* name;
    // Creates the obstacle at the path and returns 0 on success, as the system calls behind it do.
    int (*make)(const std::string& path);
    // Tells from the file's status whether the obstacle is still what make created.
    bool (*still)(const struct stat& st);
    const char* error;  // the end of the load's error
  } cases[] = {
      {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0755); },
       [](const struct stat& st) { return S_ISDIR(st.st_mode); }, "not a regular file"},
      {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0600); },
       [](const struct stat& st) { return S_ISFIFO(st.st_mode); }, "not a regular file"},
      // Neither read whole at start nor rewritten at every write.
      {"giant",
       [](const std::string& p) {
         std::ofstream(p) << "[S]\nk=old\n";
         // Extends the small file to 1073741824 bytes as a hole, so the test needs hardly any disk
         // space. It is still a regular file with a valid beginning, so only its size can make the
         // load fail.
         return truncate(p.c_str(), 1L << 30);
       },
       [](const struct stat& st) { return S_ISREG(st.st_mode) && st.st_size == 1L << 30; },
       "too large: 1073741824 bytes, at most 4194304"},
  };
  ASSERT_EQ(system(("mkdir -p '" + folder_ + "'").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_ + "/" + c.name;
    ASSERT_EQ(c.make(path), 0);
    SettingsStore store;
    std::string error;
    EXPECT_FALSE(store.Load(path, &error));
    EXPECT_EQ(path + ": " + c.error, error);
    // The write comes after the failed load: it must be readable from memory and must leave the
    // path alone.
    store.WriteString("S", "k", "v");
    std::string text;
    EXPECT_TRUE(store.ReadString("S", "k", text));
    struct stat st;
    // lstat looks at the entry without opening it. Opening the FIFO for reading would wait for a
    // writer.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(c.still(st));
  }
  auto entries = FolderEntries(folder_);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"fifo", "folder", "giant"}));
}

TEST_F(SettingsStoreTest, LoadReplacesWhatWasInMemory) {
  SettingsStore store;
  ASSERT_TRUE(store.Load(path_));
  store.WriteString("S", "k", "v");
  // The other file does not exist, and loading it still succeeds and empties the store. Without
  // that, values from one file would be saved into the next.
  ASSERT_TRUE(store.Load(root_ + "/other.ini"));
  EXPECT_FALSE(store.Has("S", "k"));
  // The key comes back from disk, which shows that switching to the other path did not touch the
  // first file.
  ASSERT_TRUE(store.Load(path_));
  EXPECT_TRUE(store.Has("S", "k"));
}

// The host operations over the store: presets survive absent keys and bad
// arguments, texts are cut to the caller's buffer.
TEST_F(SettingsStoreTest, HostOperationsKeepPresetsAndCutTexts) {
  namespace api = flyhost::api;
  ASSERT_TRUE(flyhost::Host::Get().settings.Load(path_));
  const int32_t twenty = 20;
  api::WriteSettingInt("Corvalink", "MPDistance", &twenty);
  api::WriteSettingString("Corvalink", "Callsign", "ABCDEFGHIJ");
  api::WriteSettingInt("Corvalink", nullptr, &twenty);
  api::WriteSettingInt("Corvalink", "Null", nullptr);
  api::WriteSettingString(nullptr, "Null", "x");
  api::WriteSettingString("Corvalink", "Null", nullptr);
  EXPECT_FALSE(flyhost::Host::Get().settings.Has("Corvalink", "Null"));

  int32_t value = 7;
  EXPECT_EQ(api::ReadSettingInt("Corvalink", "MPDistance", &value), 1);
  EXPECT_EQ(value, 20);
  value = 7;
  EXPECT_EQ(api::ReadSettingInt("Corvalink", "Absent", &value), 0);
  EXPECT_EQ(api::ReadSettingInt(nullptr, "MPDistance", &value), 0);
  EXPECT_EQ(api::ReadSettingInt("Corvalink", "MPDistance", nullptr), 0);
  EXPECT_EQ(value, 7);

  struct Case {
    const char* key;
    int32_t capacity;
    int32_t result;
    const char* expected;
  } cases[] = {
      {"Callsign", 16, 1, "ABCDEFGHIJ"}, {"Callsign", 5, 1, "ABCD"},  {"Callsign", 1, 1, ""},
      {"Callsign", 0, 0, "preset"},      {"Absent", 16, 0, "preset"},
  };
  for (const Case& c : cases) {
    char buffer[16] = "preset";
    EXPECT_EQ(api::ReadSettingString("Corvalink", c.key, buffer, c.capacity), c.result);
    EXPECT_STREQ(buffer, c.expected) << c.key << " " << c.capacity;
  }
  EXPECT_EQ(api::ReadSettingString("Corvalink", "Callsign", nullptr, 16), 0);

  ASSERT_TRUE(flyhost::Host::Get().settings.Flush());
  auto disk = Reloaded();
  std::string text;
  ASSERT_TRUE(disk->ReadString("Corvalink", "Callsign", text));
  EXPECT_EQ(text, "ABCDEFGHIJ");
}

}  // namespace

TEST_F(SettingsStoreTest, HandEditedFilesAreReadAsMeant) {
  ASSERT_EQ(system(("mkdir -p '" + folder_ + "'").c_str()), 0);
  WriteFile(path_,
            "  [Corvalink]   ; CorvaLink's options\n"
            "  Callsign = ABC123\n"
            "MPDistance=40\n");
  std::string target = path_ + ".real";
  ASSERT_EQ(0, std::rename(path_.c_str(), target.c_str()));
  ASSERT_EQ(0, symlink(target.c_str(), path_.c_str()));

  SettingsStore store;
  ASSERT_TRUE(store.Load(path_));
  std::string text;
  ASSERT_TRUE(store.ReadString("Corvalink", "Callsign", text));
  EXPECT_EQ(" ABC123", text) << "the value is taken as written after '='";
  int32_t distance = 0;
  ASSERT_TRUE(store.ReadInt("Corvalink", "MPDistance", distance));
  EXPECT_EQ(40, distance);

  store.WriteInt("Corvalink", "AutoPopup", 1);
  struct stat st;
  ASSERT_EQ(0, lstat(path_.c_str(), &st));
  ASSERT_TRUE(store.Flush());
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays, the file it names is rewritten";
  std::string written = ReadWholeFile(target);
  EXPECT_NE(written.find("; CorvaLink's options"), std::string::npos);
  EXPECT_NE(written.find("AutoPopup=1"), std::string::npos);
  EXPECT_NE(written.find("MPDistance=40"), std::string::npos);
}

// Found by fuzzing: loading and rewriting a file must change neither a key
// it read nor a line it could not read.
TEST_F(SettingsStoreTest, ARewriteKeepsEveryKeyAndEveryUnreadLine) {
  ASSERT_EQ(system(("mkdir -p '" + folder_ + "'").c_str()), 0);
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      // A second carriage return belongs to the line: the header stays broken.
      {"header with two CRs", "[A]\r\r\nk=v\n"},
      {"comment tail with two CRs", "[A] ;c\r\r\nk=v\n"},
      {"garbage with CRs", "[S]\n\r\r\n x\r\r\r\n"},
      // An escaped blank at either end of a key is part of the key.
      {"escaped blank before a key", "[S]\n\\ k=1\nk=2\n"},
      {"escaped blank after a key", "[S]\nk\\ =1\nk=2\n"},
      {"escaped tab before a key", "[S]\n\\\tk=1\nk=2\n"},
  };
  for (const Case& c : cases) {
    WriteFile(path_, c.file);
    SettingsStore store;
    ASSERT_TRUE(store.Load(path_)) << c.name;
    auto kept = store.KeptLines();
    store.WriteInt("Other", "x", 1);
    auto values = store.Values();
    ASSERT_TRUE(store.Flush()) << c.name;
    std::string written = ReadWholeFile(path_);
    for (const std::string& line : kept)
      EXPECT_NE(written.find(line + "\n"), std::string::npos) << c.name << ": lost " << line;

    auto again = Reloaded();
    EXPECT_EQ(values, again->Values()) << c.name;
    EXPECT_EQ(kept, again->KeptLines()) << c.name;
    again->WriteInt("Other", "x", 1);
    ASSERT_TRUE(again->Flush()) << c.name;
    EXPECT_EQ(written, ReadWholeFile(path_)) << c.name << ": a second rewrite changed the file";
  }
}

TEST_F(SettingsStoreTest, AHeaderWithTwoCarriageReturnsNeverTurnsLive) {
  ASSERT_EQ(system(("mkdir -p '" + folder_ + "'").c_str()), 0);
  WriteFile(path_, "[A]\r\r\nk=v\n");
  SettingsStore store;
  ASSERT_TRUE(store.Load(path_));
  for (int rewrite = 0; rewrite < 3; ++rewrite) {
    store.WriteInt("Other", "x", rewrite);
    ASSERT_TRUE(store.Flush());
    EXPECT_NE(ReadWholeFile(path_).find("[A]\r\r\nk=v\n"), std::string::npos) << rewrite;
    ASSERT_TRUE(store.Load(path_));
    EXPECT_FALSE(store.Has("A", "k")) << "after rewrite " << rewrite;
  }
}

TEST_F(SettingsStoreTest, KeysWithBlanksAtTheirEndsStayApart) {
  SettingsStore store;
  ASSERT_TRUE(store.Load(path_));
  const char* keys[] = {"k", " k", "k ", "\tk", " k ", " "};
  for (int i = 0; i < 6; ++i) store.WriteInt("S", keys[i], i);
  ASSERT_TRUE(store.Flush());
  auto again = Reloaded();
  for (int i = 0; i < 6; ++i) {
    int32_t value = -1;
    EXPECT_TRUE(again->ReadInt("S", keys[i], value)) << "'" << keys[i] << "'";
    EXPECT_EQ(i, value) << "'" << keys[i] << "'";
  }

  WriteFile(path_, "[S]\n\\ k=1\nk=2\n");
  ASSERT_TRUE(store.Load(path_));
  store.WriteInt("Other", "x", 1);
  ASSERT_TRUE(store.Flush());
  again = Reloaded();
  int32_t blank = 0, plain = 0;
  EXPECT_TRUE(again->ReadInt("S", " k", blank));
  EXPECT_TRUE(again->ReadInt("S", "k", plain));
  EXPECT_EQ(1, blank);
  EXPECT_EQ(2, plain);
}
