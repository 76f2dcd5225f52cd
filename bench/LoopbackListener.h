// A listening socket of the benchmark's own on a free loopback port.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/Listen.h"

// The listener; its port goes to *port. A benchmark without one cannot run.
inline int LoopbackListener(uint16_t* port) {
  std::string error;
  *port = 0;
  int listener = corvatest::ListenTcp("bench", "127.0.0.1", *port, 1, 0, error);
  if (listener < 0) std::abort();
  return listener;
}
