// Scripted DirectPlay and DirectPlay Voice objects for the peer-to-peer
// code: they record every call and answer what the test set. Made through
// CoCreateInstance in place of the substitute's own classes. No test
// framework here: the fuzz harnesses use them too.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dplay/DPlay8.h"
#include "dplay/DVoice.h"

namespace p2ptest {

struct Script {
  // Peer.
  HRESULT hostResult = S_OK;
  HRESULT enumResult = DPNSUCCESS_PENDING;
  HRESULT connectResult = DPNSUCCESS_PENDING;
  HRESULT sendResult = DPNSUCCESS_PENDING;
  HRESULT natStartResult = S_OK;
  DWORD sendQueue = 0;
  struct Player {
    std::u16string name;
    std::vector<uint8_t> data;
    DWORD flags = 0;
    std::string host = "127.0.0.9";
    DWORD port = 7464;
    int connectingAnswers = 0;  // DPNERR_CONNECTING this many times first
  };
  std::map<DPNID, Player> players;
  // Voice.
  HRESULT audioCheck = DV_FULLDUPLEX;
  HRESULT clientConnectResult = DV_OK;
  DVCLIENTCONFIG clientConfig{};  // what GetClientConfig answers
};

struct Recorded {
  std::vector<std::string> calls;  // "Host", "voice:server.Initialize", ...
  DPN_APPLICATION_DESC hostDesc{};
  std::u16string hostSessionName;
  std::map<std::string, std::string> deviceAddress;  // component -> text or number
  std::map<std::string, std::string> connectAddress;
  DPN_APPLICATION_DESC connectDesc{};
  std::map<std::string, std::string> enumHostAddress;  // of the last EnumHosts
  std::vector<std::string> enumPorts;                  // of each, in order
  DWORD enumCount = 0;
  std::vector<uint8_t> sent;
  DWORD sendFlags = 0, sendTimeout = 0;
  DPNID sendTarget = 0xFFFFFFFF;
  int sends = 0;
  std::u16string infoName;
  std::vector<uint8_t> infoData;
  DWORD infoFlags = 0;
  DWORD clientFlagsSet = 0;  // dwFlags of the last SetClientConfig
  DWORD clientFlagsConnect = 0;
  std::vector<std::vector<DVID>> targets;  // each SetTransmitTargets
};

Script& script();
Recorded& recorded();
std::vector<std::string> Calls();
// The components of an address as texts ("port" -> "7463").
std::map<std::string, std::string> Components(IDirectPlay8Address* address);

// Makes CoCreateInstance give the scripted objects; script and record anew.
void InstallFakes();
// What GetPeerInfo answers for a player.
void SetPlayer(DPNID id, const std::u16string& name, const std::vector<uint8_t>& data = {},
               DWORD flags = 0);
// Tick counts the test sets.
void SetTick(uint32_t ms);

}  // namespace p2ptest
