// A peer of the DirectPlay substitute in a process of its own, for the tests
// in which a player vanishes without a word (the test kills the process):
//   dplay_peer OWN_IP HOST_IP
// Joins the session hosted at HOST_IP, prints its player id (0 when it could
// not join) on a line of its own, then waits to be killed. A fresh process,
// not a fork of the test with its threads running.
#include <unistd.h>

#include <cstdio>

#include "tests/dplay/DPlayFixture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dplay_peer OWN_IP HOST_IP\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  dptest::TestPeer peer(argv[1]);
  DPNID id = 0;
  if (peer.ConnectTo(argv[2]) == S_OK && peer.WaitForType(DPN_MSGID_CREATE_PLAYER, 3))
    id = peer.id();
  std::printf("%u\n", unsigned(id));
  std::fflush(stdout);
  for (;;) pause();
}
