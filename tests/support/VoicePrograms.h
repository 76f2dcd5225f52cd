// Stand-ins for the pilot's voice programs: a TeamSpeak handler configured
// for the TSRemote library and a Roger Wilco program entered in the
// registry substitute. Both record what they were given in a folder.
#pragma once

#include <string>
#include <vector>

namespace corvatest {

class VoicePrograms {
 public:
  // folder: where the programs and their records live (absolute).
  explicit VoicePrograms(const std::string& folder);

  // tsremote.conf names a handler that stores its standard input and its
  // argument count, then exits with the code; hang makes it sleep instead.
  void ConfigureTeamSpeak(int exitCode = 0, bool hang = false, const char* timeout = nullptr);
  // What the handler read on its standard input ("" when it did not run).
  std::string TeamSpeakInput() const;
  int TeamSpeakArgumentCount() const;  // -1 when it did not run
  int TeamSpeakRuns() const;
  int HandlerPid() const;  // of the last run, 0 when unknown

  // The registry maps Roger Wilco's App Paths entry to the recording program
  // (or to path when given).
  void InstallRogerWilco(const std::string& path = "");
  std::string RogerWilcoPath() const;
  // The arguments of the last start, waiting up to 5 s for one; empty when
  // it did not run.
  std::vector<std::string> WaitForRogerWilcoArguments() const;
  bool RogerWilcoRan() const;
  // The arguments of every start since ForgetRuns, one line each
  // ("/join1 RW 1"), once the start whose line is last has recorded itself
  // and ended (up to 5 s).
  std::vector<std::string> RogerWilcoRunsUpTo(const std::string& last) const;
  void ForgetRuns();

 private:
  std::string WriteScript(const std::string& name, const std::string& body) const;
  std::string folder_;
};

// The configuration folder of the plug-in and the library (platform::ConfigFolder), made.
std::string ConfigFolderPath();

}  // namespace corvatest
