// flyhost's audio device and address, handed to the DirectPlay substitute's
// machine (dplay/Machine.h): a microphone WAV file, a speaker WAV file, the
// audio setup answer and the own address.
#pragma once

#include <string>

namespace flyhost {

void SetOwnMachineAddress(const std::string& ownAddress);  // empty: every address
void SetMicrophoneFile(const std::string& path);           // empty: none
void SetSpeakerFile(const std::string& path);
void SetAudioSetup(const std::string& answer);  // "full", "half", "runsetup"
std::string AudioDeviceText();

}  // namespace flyhost
