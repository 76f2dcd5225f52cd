// Runs the plug-in against the real host library in this process: a fresh
// copy of flyhost's root as the current directory, its own settings file and
// user configuration folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Host.h"
#include "hostapi/HostTable.h"
#include "tests/support/TempDir.h"

namespace corvatest {

class PluginFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The callbacks the plug-in registered.
  void Idle(float seconds);
  void Key(int key, int modifiers);
  int32_t Event(uint32_t window, uint32_t component, uint32_t event, uint32_t datum = 0);
  int32_t EventFrom(int32_t owner, uint32_t window, uint32_t component, uint32_t event,
                    uint32_t datum);
  void ChoosePluginMenu();  // Plugins > CorvaLink
  void TrafficReset();

  // The history list's lines, line 0 (the empty line) included.
  std::vector<std::string> History() const;
  std::string LastHistoryLine() const;
  // The lines added since mark, an earlier History().size().
  std::vector<std::string> NewHistory(size_t mark) const;
  // How many history lines are exactly text.
  int HistoryCount(const std::string& text) const;
  bool HistoryContains(const std::string& text) const;
  // Typed into the main window's command line, then Enter.
  void Enter(const std::string& text);
  // COM 1 of the own aircraft as the pilot dials it, and as the host has it.
  void SetCom1(float mhz);
  float Com1();
  // Output events of one kind, in order.
  std::vector<std::string> Outputs(flyhost::OutputEvent::Kind kind) const;

  flyhost::Host& host() { return flyhost::Host::Get(); }
  int32_t pluginHandle() const { return pluginHandle_; }
  const std::string& root() const { return root_; }
  const std::string& settingsFile() const { return settingsFile_; }

  PluginCallbackRecord callbacks_{};
  PluginIdentityRecord identity_{};
  HostApiTable table_{};

 private:
  TempDir temp_;
  std::string root_, settingsFile_, oldCwd_;
  int32_t pluginHandle_ = 0;
};

}  // namespace corvatest
