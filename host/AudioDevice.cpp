/*
 * Changes single fields of the DirectPlay substitute's machine configuration and runs the audio
 * command on top of that. The setters go through Change, which copies the configuration, alters
 * one field and stores it again; the settings themselves live in dplay, and only a lock is kept
 * here. The command checks its word and token count before it calls a setter, so a mistyped
 * command changes nothing.
 */
#include "host/AudioDevice.h"

#include <cstdlib>
#include <mutex>

#include "dplay/Machine.h"
#include "host/CommandSupport.h"
#include "host/CommandTable.h"
#include "host/Commands.h"
#include "host/Tone.h"

namespace flyhost {

namespace {
// One change at a time: each reads the machine and writes it back whole.
std::mutex g_mutex;

// The member pointer picks the field, so one body serves all four setters. Without the lock, two
// changes could start from the same copy and the later write would drop the earlier one.
void Change(std::string dplay::MachineConfig::*field, const std::string& value) {
  std::lock_guard lock(g_mutex);
  dplay::MachineConfig machine = dplay::Machine();
  machine.*field = value;
  dplay::SetMachineConfig(machine);
}
}  // namespace

void SetOwnMachineAddress(const std::string& ownAddress) {
  Change(&dplay::MachineConfig::address, ownAddress);
}
void SetMicrophoneFile(const std::string& path) { Change(&dplay::MachineConfig::microphone, path); }
void SetSpeakerFile(const std::string& path) { Change(&dplay::MachineConfig::speaker, path); }
void SetAudioSetup(const std::string& answer) { Change(&dplay::MachineConfig::audioSetup, answer); }

std::string AudioDeviceText() {
  // The text is built from one copy, so its three values belong together.
  dplay::MachineConfig machine = dplay::Machine();
  const std::string &mic = machine.microphone, &speaker = machine.speaker,
                    &setup = machine.audioSetup;
  return "audio: microphone " + (mic.empty() ? "(none)" : mic) + ", speaker " +
         (speaker.empty() ? "(none)" : speaker) + ", setup " + (setup.empty() ? "full" : setup);
}

// audio | audio mic FILE | audio speaker FILE | audio setup full|half|runsetup | audio none
CommandRunner::Result CommandRunner::Audio(const Args& a) {
  const std::string usage = UsageOf("audio");
  if (a.size() == 1) {
    Print(AudioDeviceText());
    return Ok();
  }
  const std::string& what = a[1].text;
  // Clears both files but leaves the setup answer as it is.
  if (what == "none" && a.size() == 2) {
    SetMicrophoneFile("");
    SetSpeakerFile("");
    return Ok();
  }
  // Tested before the count of three below, since this form has five tokens. It only writes a
  // file; using it takes a separate audio mic command.
  if (what == "tone" && a.size() == 5) {
    // audio tone FILE HZ SECONDS: writes a sine for a microphone.
    double hz = std::atof(a[3].text.c_str()), seconds = std::atof(a[4].text.c_str());
    if (!WriteToneWav(a[2].text, hz, seconds)) return Fail("audio tone: cannot write " + a[2].text);
    return Ok();
  }
  if (a.size() != 3) return Fail(usage);
  const std::string& value = a[2].text;
  if (what == "mic") {
    SetMicrophoneFile(value);
  } else if (what == "speaker") {
    SetSpeakerFile(value);
  } else if (what == "setup" && (value == "full" || value == "half" || value == "runsetup")) {
    // The condition has already checked the answer, so an unknown one ends in the usage text.
    SetAudioSetup(value);
  } else {
    return Fail(usage);
  }
  return Ok();
}

}  // namespace flyhost
