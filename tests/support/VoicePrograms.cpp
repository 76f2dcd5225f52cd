#include "tests/support/VoicePrograms.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/ConfigFolder.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace corvatest {

std::string ConfigFolderPath() {
  std::string folder = platform::ConfigFolder();
  fs::create_directories(folder);
  return folder;
}

VoicePrograms::VoicePrograms(const std::string& folder) : folder_(folder) {
  fs::create_directories(folder_);
}

std::string VoicePrograms::WriteScript(const std::string& name, const std::string& body) const {
  std::string path = folder_ + "/" + name;
  std::ofstream(path) << "#!/bin/sh\n" << body;
  chmod(path.c_str(), 0755);
  return path;
}

void VoicePrograms::ConfigureTeamSpeak(int exitCode, bool hang, const char* timeout) {
  const std::string& f = folder_;
  std::string body = "echo $$ > '" + f + "/ts.pid'\n" + "echo run >> '" + f + "/ts.runs'\n" +
                     "echo $# > '" + f + "/ts.argc'\n";
  if (hang) body += "exec sleep 60\n";
  body += "cat > '" + f + "/ts.input'\nexit " + std::to_string(exitCode) + "\n";
  std::string handler = WriteScript("ts-handler", body);
  std::ofstream conf(ConfigFolderPath() + "/tsremote.conf");
  conf << "# test handler\nhandler = " << handler << "\n";
  // A handler that answers gets the longest time: a loaded machine (16 sanitized
  // tests starting at once) can take the default 2 s to start a shell.
  conf << "timeout = " << (timeout ? timeout : "10") << "\n";
}

std::string VoicePrograms::TeamSpeakInput() const { return ReadWholeFile(folder_ + "/ts.input"); }

int VoicePrograms::TeamSpeakArgumentCount() const {
  std::string text = ReadWholeFile(folder_ + "/ts.argc");
  return text.empty() ? -1 : std::atoi(text.c_str());
}

int VoicePrograms::TeamSpeakRuns() const {
  std::string text = ReadWholeFile(folder_ + "/ts.runs");
  int runs = 0;
  for (size_t at = text.find("run"); at != std::string::npos; at = text.find("run", at + 1)) ++runs;
  return runs;
}

int VoicePrograms::HandlerPid() const {
  return std::atoi(ReadWholeFile(folder_ + "/ts.pid").c_str());
}

void VoicePrograms::InstallRogerWilco(const std::string& path) {
  std::string program = path;
  if (program.empty())
    // The run's line first: once rw.args is there, so is its line in rw.runs.
    program = WriteScript(
        "roger", "printf '%s\\n' \"$*\" >> '" + folder_ + "/rw.runs'\n" +
                     "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" + folder_ +
                     "/rw.tmp.$$'\nmv '" + folder_ + "/rw.tmp.$$' '" + folder_ + "/rw.args'\n");
  std::ofstream(ConfigFolderPath() + "/registry")
      << "# registry substitute\n"
      << "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\roger.exe = "
      << program << "\n";
}

std::string VoicePrograms::RogerWilcoPath() const { return folder_ + "/roger"; }

std::vector<std::string> VoicePrograms::WaitForRogerWilcoArguments() const {
  std::string path = folder_ + "/rw.args";
  for (int i = 0; i < 500 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<std::string> args;
  std::istringstream lines(ReadWholeFile(path));
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  return args;
}

bool VoicePrograms::RogerWilcoRan() const { return fs::exists(folder_ + "/rw.args"); }

std::vector<std::string> VoicePrograms::RogerWilcoRunsUpTo(const std::string& last) const {
  std::vector<std::string> runs;
  for (int i = 0; i < 500; ++i) {
    runs.clear();
    std::istringstream lines(ReadWholeFile(folder_ + "/rw.runs"));
    for (std::string line; std::getline(lines, line);) runs.push_back(line);
    // rw.args is the program's last step: then it is done.
    if (std::find(runs.begin(), runs.end(), last) != runs.end() && RogerWilcoRan()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return runs;
}

void VoicePrograms::ForgetRuns() {
  for (const char* name : {"ts.input", "ts.argc", "ts.runs", "ts.pid", "rw.args", "rw.runs"})
    fs::remove(folder_ + "/" + name);
}

}  // namespace corvatest
