// The class and interface ids, written as published.
#include "dplay/DPlay8.h"
#include "dplay/Diagnostics.h"
#include "dplay/DVoice.h"
#include "Internal.h"

namespace {

constexpr int Hex(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
}
constexpr uint32_t HexAt(const char* s, int at, int digits) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) v = v * 16 + Hex(s[at + i]);
  return v;
}
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"
constexpr GUID G(const char* s) {
  GUID g{HexAt(s, 0, 8),
         static_cast<uint16_t>(HexAt(s, 9, 4)),
         static_cast<uint16_t>(HexAt(s, 14, 4)),
         {}};
  const int at[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(HexAt(s, at[i], 2));
  return g;
}

}  // namespace

const CLSID CLSID_DirectPlay8Peer = G("286F484D-375E-4458-A272-B138E2F80A6A");
const IID IID_IDirectPlay8Peer = G("5102DACF-241B-11D3-AEA7-006097B01411");
const CLSID CLSID_DirectPlay8Address = G("934A9523-A3CA-4BC5-ADA0-D6D95D979421");
const IID IID_IDirectPlay8Address = G("83783300-4063-4C8A-9DB3-82830A7FEB31");
const GUID CLSID_DP8SP_TCPIP = G("EBFE7BA0-628D-11D2-AE0F-006097B01411");
const CLSID CLSID_DirectPlay8NATResolver = G("E4C1D9A2-CBF7-48BD-9A69-34A55E0D8941");
const IID IID_IDirectPlay8NATResolver = G("A9E213F2-9A60-486F-BF3B-53408B6D1CBB");
const CLSID CLSID_DirectPlayVoiceServer = G("D3F5B8E6-9B78-4A4C-94EA-CA2397B663D3");
const IID IID_IDirectPlayVoiceServer = G("FAA1C173-0468-43B6-8A2A-EA8A4F2076C9");
const CLSID CLSID_DirectPlayVoiceClient = G("B9F3EB85-B781-4AC1-8D90-93A05EE37D7D");
const IID IID_IDirectPlayVoiceClient = G("1DFDC8EA-BCF7-41D6-B295-AB64B3B23306");
const CLSID CLSID_DirectPlayVoiceTest = G("0F0F094B-B01C-4091-A14D-DD0CD807711A");
const IID IID_IDirectPlayVoiceTest = G("D26AF734-208B-41DA-8224-E0CE79810BE1");
const GUID DPVCTGUID_TRUESPEECH = G("D7954361-5A0B-11D3-9BE4-525400D985E7");
const GUID DSDEVID_DefaultVoicePlayback = G("DEF00002-9C6D-47ED-AAF1-4DDA8F2B5C03");
const GUID DSDEVID_DefaultVoiceCapture = G("DEF00003-9C6D-47ED-AAF1-4DDA8F2B5C03");
// Our own: the substitute's counters, and the peer's voice carriage.
const IID IID_IDirectPlay8Diagnostics = G("6B1F3C2E-0D4A-4E51-9C3B-7A2E5D10C0DE");
const IID IID_IVoiceCarriage = G("6B1F3C2F-0D4A-4E51-9C3B-7A2E5D10C0DE");
