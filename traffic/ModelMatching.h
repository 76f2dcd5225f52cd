// Models for the other pilots' aircraft types: the "#CV" type exchange and
// the model files of "cvmd".
#pragma once

#include <cstddef>
#include <string>

#include "hostapi/HostTable.h"
#include "wire/TypeExchange.h"

class CPacket;
class CPilot;

// "#CV" lines, and "#SB" lines of the same fields: aircraft type requests
// and answers.
void handleSB(const wire::TypeExchangeView& line);
void handleCV(const wire::TypeExchangeView& line);

// The prefix of this connection's type requests: "#CV", or "#SB" once the
// server refused a "#CV" line.
const char* TypeExchangePrefix();
// Queues a type request or answer (keeping the "#CV" ones until a refusal
// is matched to them); false when there is no connection.
bool QueueTypeExchangeLine(CPacket* line);
// "$ER" 4: matched to the oldest "#CV" line sent not yet refused, whatever
// went out since (a server that relays "#CV" refuses none). The first such
// refusal switches this connection to "#SB", asks again every pilot whose
// type has not come and says so once. True when the refusal was a "#CV"
// line's (nothing more is shown), false for any other line.
bool TypeRequestRefused(const std::string& lastLine);

// The own engine letter as the one-digit engine class of the wire.
const char* EngineDigit();
// Replaces a peer's announced model file name (a buffer of capacity bytes)
// by the local one where the model table says so.
void MapPeerModel(char* name, size_t capacity);
// A peer aircraft; null only when the record cannot be allocated.
CPilot* CreatePeerAircraft(const char* callsign, const char* modelFile, const SPosition& position);

// Asked for the low-resolution option (set by the wiring; the main window's
// check box holds it). Unset, the option is off.
extern bool (*g_readLowResolution)();
// The low-resolution option, read each time a model is chosen.
bool LowResolution();
// The default model file of an engine class; null for an unknown class.
const char* DefaultModel(char engineDigit, bool lowRes);

// Whether a name from another computer may be used as a file name inside
// the model folder.
bool IsSafeModelName(const char* name);

// One history line, once, when a default model file cannot be made into an
// aircraft: without it pilots are listed but not shown.
void ReportMissingModel(const char* file);
