// flyhost's settings file: load any file, write one value (which rewrites
// the file), load the result. Every key read the first time reads back the
// same, every line that could not be read comes back byte for byte, and a
// second rewrite changes nothing.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/support/Sim.h"
#include "host/SettingsStore.h"

namespace {

std::string s_path;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  fuzz::Require(bool(out), "cannot write " + path);
}

std::vector<std::string> Lines(const std::string& content) {
  std::vector<std::string> lines;
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each kept line is a whole line of the file, as often as it is kept.
void RequireLinesOf(const std::vector<std::string>& kept, const std::string& content,
                    const char* which) {
  std::vector<std::string> lines = Lines(content), wanted = kept;
  std::sort(lines.begin(), lines.end());
  std::sort(wanted.begin(), wanted.end());
  fuzz::Require(std::includes(lines.begin(), lines.end(), wanted.begin(), wanted.end()),
                std::string("a kept line is not a line of the ") + which + " file");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // tmpfs when there is one: every write reaches the disk with fsync.
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/corvafuzz-settings.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  fuzz::Require(mkdtemp(buffer.data()) != nullptr, "mkdtemp");
  s_path = std::string(buffer.data()) + "/flyhost.ini";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  WriteFile(s_path, input);

  flyhost::SettingsStore first;
  fuzz::Require(first.Load(s_path), "load");
  auto kept = first.KeptLines();
  RequireLinesOf(kept, input, "original");
  first.WriteInt("Corvalink", "FuzzWrites", 1);  // rewrites the file
  fuzz::Require(first.Flush(), "rewrite");
  auto values = first.Values();
  std::string written = ReadFile(s_path);

  flyhost::SettingsStore second;
  fuzz::Require(second.Load(s_path), "reload");
  fuzz::Require(second.Values() == values, "a key reads back differently after a rewrite");
  fuzz::Require(second.KeptLines() == kept, "a kept line changed in a rewrite");
  RequireLinesOf(kept, written, "rewritten");
  second.WriteInt("Corvalink", "FuzzWrites", 1);
  fuzz::Require(second.Flush(), "second rewrite");
  fuzz::Require(ReadFile(s_path) == written, "a second rewrite changed the file");
  return 0;
}
