#!/usr/bin/env bash
# libcorvadplay.so exports its public face and nothing else: the names
# declared DPLAY_API in dplay/include/dplay/, no internal class, no
# instantiation of the standard library.
#   dplay_exports.sh LIBRARY
set -euo pipefail
lib="$1"
expected=(
  CLSID_DP8SP_TCPIP CLSID_DirectPlay8Address CLSID_DirectPlay8NATResolver CLSID_DirectPlay8Peer
  CLSID_DirectPlayVoiceClient CLSID_DirectPlayVoiceServer CLSID_DirectPlayVoiceTest
  DPVCTGUID_TRUESPEECH DSDEVID_DefaultVoiceCapture DSDEVID_DefaultVoicePlayback
  IID_IDirectPlay8Address IID_IDirectPlay8Diagnostics IID_IDirectPlay8NATResolver
  IID_IDirectPlay8Peer IID_IDirectPlayVoiceClient IID_IDirectPlayVoiceServer
  IID_IDirectPlayVoiceTest IID_IUnknown
  CoCreateInstance CoInitializeEx CoUninitialize
  dplay::AddressDword dplay::AddressString dplay::ClearMachineConfig dplay::ComInitCount
  dplay::Machine dplay::MakeAddress dplay::Narrow dplay::OverrideClass dplay::SetMachineConfig
  dplay::WideFrom dplay::WideLength dplay::Widen
)
# Each defined dynamic symbol by its name, without parameters or ABI tag.
got="$(nm -DC --defined-only "$lib" | cut -d' ' -f3- | sed 's/(.*//; s/\[abi:[^]]*\]//' | sort)"
want="$(printf '%s\n' "${expected[@]}" | sort)"
if [ "$got" != "$want" ]; then
  echo "FAIL: $lib exports other than its public face (< expected, > exported):"
  diff <(echo "$want") <(echo "$got") || true
  exit 1
fi
echo "ok: $(wc -l <<<"$got") exports"
