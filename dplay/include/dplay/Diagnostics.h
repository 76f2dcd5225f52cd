// The substitute's own counters, reachable through QueryInterface on a peer
// or NAT resolver object. Not part of DirectPlay: for tests and benchmarks.
#pragma once

#include <cstdint>

#include "dplay/ComBase.h"

extern DPLAY_API const IID IID_IDirectPlay8Diagnostics;

struct DPN_DIAG_COUNTERS {
  uint64_t datagramsReceived;  // everything that reached the socket
  uint64_t datagramsDropped;   // malformed, oversized, foreign or forged, never used
  uint64_t messagesDropped;    // handler messages dropped because the queue was full
  uint64_t queuedMessages;     // handler messages waiting now
  uint64_t queuedBytes;        // their bytes
  uint64_t natAnswers;         // NAT resolver answers this peer received
  uint64_t natQueries;         // queries a resolver took to its handler
  uint64_t natRefused;         // of those, refused by the handler
  uint32_t players;            // players in the session, the local one included
  uint32_t links;              // transport connections open now
};

struct IDirectPlay8Diagnostics : IUnknown {
  virtual HRESULT GetCounters(DPN_DIAG_COUNTERS* counters) = 0;
};
