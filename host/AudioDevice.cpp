#include "host/AudioDevice.h"

#include <cstdlib>
#include <mutex>

#include "host/CommandSupport.h"
#include "host/CommandTable.h"
#include "host/Commands.h"
#include "host/Tone.h"

namespace flyhost {

namespace {
std::mutex g_mutex;

void Set(const char* name, const std::string& value) {
  std::lock_guard lock(g_mutex);
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the audio settings change only under g_mutex
  setenv(name, value.c_str(), 1);
}
// The caller holds g_mutex.
std::string Get(const char* name) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the audio settings change only under g_mutex
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

void InitMachineEnvironment(const std::string& ownAddress) {
  for (const char* name : {"CORVALINK_MIC", "CORVALINK_SPEAKER", "CORVALINK_AUDIO_SETUP"})
    // NOLINTNEXTLINE(concurrency-mt-unsafe): start-up, before any thread
    if (!std::getenv(name)) Set(name, "");
  Set("CORVALINK_IP", ownAddress);
}

void SetMicrophoneFile(const std::string& path) { Set("CORVALINK_MIC", path); }
void SetSpeakerFile(const std::string& path) { Set("CORVALINK_SPEAKER", path); }
void SetAudioSetup(const std::string& answer) { Set("CORVALINK_AUDIO_SETUP", answer); }

std::string AudioDeviceText() {
  std::lock_guard lock(g_mutex);
  std::string mic = Get("CORVALINK_MIC"), speaker = Get("CORVALINK_SPEAKER"),
              setup = Get("CORVALINK_AUDIO_SETUP");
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
  if (what == "none" && a.size() == 2) {
    SetMicrophoneFile("");
    SetSpeakerFile("");
    return Ok();
  }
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
    SetAudioSetup(value);
  } else {
    return Fail(usage);
  }
  return Ok();
}

}  // namespace flyhost
