// The limits pilots and servers meet, as numbers: the tests hold the lists
// and queues to these, never to the code's own constants, so that a wrong
// limit fails.
#pragma once

#include <cstddef>

namespace corvatest {

constexpr int kControllerLimit = 10000;  // controllers in the ATC list
constexpr int kPilotLimit = 10000;       // pilots in the pilot list (a busy area on the live map)
constexpr int kQueuedLineLimit = 10240;  // lines waiting in a packet queue
constexpr size_t kLineTextLimit = 1023;  // bytes of a received line
constexpr int kModelRows = 500;          // rows of the model table read
constexpr size_t kMapActions = 64;       // the live map's actions waiting for a frame
constexpr int kMapStreams = 8;           // the live map's event streams at once
constexpr int kAtisLinesShown = 30;      // text lines of one ATIS block in the history
constexpr int kAtisAwaited = 8;          // controllers whose ATIS is awaited at once
constexpr int kMapConnectionLimit = 32;  // connections the live map holds at once
constexpr int kMapBodyLimit = 4096;      // bytes of a request's body to the live map
constexpr int kMapHeadLimit = 16384;     // bytes of a request's line and headers to the live map
constexpr int kMapHeaderLineLimit = 64;  // header lines of one request to the live map

}  // namespace corvatest
