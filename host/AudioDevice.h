// flyhost's audio device and address as the platform objects of the plug-in
// read them: a microphone WAV file, a speaker WAV file, the audio setup
// answer and the own address, kept in the process environment.
#pragma once

#include <string>

namespace flyhost {

// Every name exists from the start, so later changes never move the
// environment under a reading thread.
void InitMachineEnvironment(const std::string& ownAddress);
void SetMicrophoneFile(const std::string& path);  // empty: none
void SetSpeakerFile(const std::string& path);
void SetAudioSetup(const std::string& answer);  // "full", "half", "runsetup"
std::string AudioDeviceText();

}  // namespace flyhost
