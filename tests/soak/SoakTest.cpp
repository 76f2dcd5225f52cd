// Soak runs of the plug-in, outside the default test run (scripts/soak):
// five thousand connections and disconnections against the line server, a
// thousand opens and exits of the main window. Memory, threads and open files are counted
// after a warm-up and at the end: no thread or file may be left, and the
// memory may grow only by a small bound.
#include <gtest/gtest.h>

#include <string>

#include "net/Connection.h"
#include "plugin/PluginState.h"
#include "tests/soak/Figures.h"
#include "tests/support/NetFixture.h"

namespace {

using namespace soak;

class SoakTest : public corvatest::NetFixture {
 protected:
  // One login and one disconnect by the pilot; the server sees both.
  void ConnectAndDisconnect(int cycle) {
    size_t lines = server().LineCount();
    Event(FourCC("cvMN"), FourCC("cnmn"), FourCC("slct"), FourCC("conn"));
    // The window is built anew from its file each time: the test server's
    // item goes in again.
    auto popup = host().windows.ControlSnapshot(FourCC("cvCN"), FourCC("ipMN"));
    ASSERT_TRUE(popup);
    int index = int(popup->items.size());
    host().windows.PopupAdd(FourCC("cvCN"), FourCC("ipMN"), uint32_t(index), server().Endpoint());
    uint32_t item = 0;
    ASSERT_TRUE(host().windows.UserPickPopup(FourCC("cvCN"), FourCC("ipMN"), index, &item));
    Event(FourCC("cvCN"), FourCC("ipMN"), FourCC("slct"), item);
    ASSERT_TRUE(host().windows.UserType(FourCC("cvCN"), FourCC("csgn"), "SOAK1"));
    ClickConnect();
    ASSERT_TRUE(IsConnected()) << "cycle " << cycle;
    ASSERT_TRUE(server().WaitForLine("#AP", 5000, nullptr, lines)) << "cycle " << cycle;
    Event(FourCC("cvMN"), FourCC("cnmn"), FourCC("slct"), FourCC("disc"));
    ASSERT_FALSE(ConnectionExists());
    ASSERT_TRUE(server().WaitForDisconnect(cycle, 5000)) << "cycle " << cycle;
    server().ForgetClosed();  // the server's own memory stays out of the figures
    host().output.Clear();
  }
};

}  // namespace

TEST_F(SoakTest, FiveThousandConnectionsLeaveNoThreadAndNoGrowth) {
  OpenAndChooseAircraft();

  int cycle = 0;
  for (; cycle < kWarmUp; ++cycle) ASSERT_NO_FATAL_FAILURE(ConnectAndDisconnect(cycle));
  // Five thousand: a loss of a few hundred bytes a connection shows.
  constexpr int kConnectCycles = 5000;
  Figures before = Now();
  for (int end = cycle + kConnectCycles; cycle < end; ++cycle)
    ASSERT_NO_FATAL_FAILURE(ConnectAndDisconnect(cycle));
  Figures after = Now();
  Report("connect/disconnect", before, after, kConnectCycles);
  ExpectNoGrowth(before, after, kConnectCycles);
}

TEST_F(SoakTest, AThousandOpensAndExitsOfTheMainWindowLeaveNoThreadAndNoGrowth) {
  auto cycleOnce = [this](int cycle) {
    ChoosePluginMenu();
    ASSERT_TRUE(host().windows.IsOpen(FourCC("cvMN"))) << "cycle " << cycle;
    if (host().windows.IsOpen(FourCC("cvAC"))) {
      ASSERT_TRUE(host().windows.UserPickLine(FourCC("cvAC"), FourCC("list"), 1));
      Event(FourCC("cvAC"), FourCC("slBn"), FourCC("actn"));
    }
    Idle(0.05f);
    Event(FourCC("cvMN"), FourCC("cnmn"), FourCC("slct"), FourCC("exit"));
    ASSERT_FALSE(host().windows.IsOpen(FourCC("cvMN"))) << "cycle " << cycle;
    host().output.Clear();
  };
  int cycle = 0;
  for (; cycle < kWarmUp; ++cycle) ASSERT_NO_FATAL_FAILURE(cycleOnce(cycle));
  Figures before = Now();
  for (int end = cycle + kCycles; cycle < end; ++cycle) ASSERT_NO_FATAL_FAILURE(cycleOnce(cycle));
  Figures after = Now();
  Report("main window open/exit", before, after);
  ExpectNoGrowth(before, after);
}
