// The plug-in connected to a scripted line server on a loopback address of
// the test's own.
#pragma once

#include <memory>
#include <string>

#include "tests/support/LineServer.h"
#include "tests/support/PluginFixture.h"

namespace corvatest {

class NetFixture : public PluginFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  LineServer& server() { return *server_; }

  // Opens the main window and chooses the aircraft of the given model.
  void OpenAndChooseAircraft(const char* model = "C172");
  // Opens the connect window with the test server (or the given "ip:port")
  // chosen and the callsign typed.
  void PrepareConnect(const char* callsign, const std::string& endpoint = "");
  // The whole way: main window, aircraft, connect window, OK; waits for the login.
  void ConnectAs(const char* callsign);
  // The connect window's OK, and frames until the connect has ended.
  void ClickConnect();
  // Connected as callsign, then the stream ends: the connection object stays
  // (lost, and no frame has handled that yet) and its sender is stopped, so
  // whatever is queued stays in the outgoing queue (Queued) for the test.
  void ConnectAndLose(const char* callsign);
  int Queued();
  // Runs a received line through the dispatcher on this thread.
  void Deliver(const char* line);
  // Frames at 30 Hz in real time until pred holds or the time is up.
  template <typename Pred>
  bool RunUntil(Pred pred, int milliseconds);
  void RunFrames(int milliseconds);
  // Waits for the reader to queue n incoming lines (frames do not run).
  bool WaitForIncoming(int n, int milliseconds);
  // Until n incoming lines are queued, reading meanwhile as a frame does
  // before it handles its lines (while the reader rests the frames read,
  // and a line would wait up to the rest for the reader); none is handled.
  bool ReadIncoming(int n, int milliseconds);
  std::vector<std::string> IncomingTexts();

 private:
  std::unique_ptr<LineServer> server_;
};

template <typename Pred>
bool NetFixture::RunUntil(Pred pred, int milliseconds) {
  for (int waited = 0; waited <= milliseconds; waited += 33) {
    if (pred()) return true;
    RunFrames(33);
  }
  return pred();
}

}  // namespace corvatest
