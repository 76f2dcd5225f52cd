// The audio check: with a device set (the WAV files) it is full duplex;
// without one it answers what the computer's configuration says.
#include "Classes.h"
#include "dplay/Com.h"
#include "dplay/DVoice.h"
#include "dplay/Machine.h"

namespace dplay {

namespace {

class VoiceTest : public ComObject<IDirectPlayVoiceTest> {
 public:
  VoiceTest() : ComObject(IID_IDirectPlayVoiceTest) {}
  HRESULT CheckAudioSetup(const GUID*, const GUID*, HWND, DWORD) override {
    MachineConfig m = Machine();
    if (!m.microphone.empty() || !m.speaker.empty()) return DV_FULLDUPLEX;
    if (m.audioSetup == "half") return DV_HALFDUPLEX;
    if (m.audioSetup == "runsetup") return DVERR_RUNSETUP;
    return DV_FULLDUPLEX;
  }
};

}  // namespace

IUnknown* CreateVoiceTestObject() { return static_cast<IDirectPlayVoiceTest*>(new VoiceTest); }

}  // namespace dplay
