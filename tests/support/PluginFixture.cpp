#include "tests/support/PluginFixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "host/HostApi.h"
#include "dplay/Machine.h"
#include "frame/EntryPoints.h"
#include "frame/Wiring.h"

namespace fs = std::filesystem;

namespace corvatest {

void PluginFixture::SetUp() {
  oldCwd_ = fs::current_path().string();
  root_ = temp_.path() + "/root";
  fs::copy(CORVA_ROOT_DIR, root_, fs::copy_options::recursive);
  fs::create_directories(root_ + "/METAR");
  settingsFile_ = temp_.path() + "/flyhost.ini";
  setenv("XDG_CONFIG_HOME", (temp_.path() + "/config").c_str(), 1);
  ASSERT_EQ(0, chdir(root_.c_str()));

  // The main window starts the peer objects (a NAT resolver on 6073): each
  // test process is a computer of its own address, so parallel tests meet
  // no port of another.
  unsigned pid = unsigned(getpid());
  dplay::SetMachineConfig(
      {"127.1." + std::to_string(pid / 250 % 250) + "." + std::to_string(pid % 250 + 1), "", "",
       ""});

  host().Reset();
  host().settings.Load(settingsFile_);
  // The live map serves a fixed port of 127.0.0.1, which parallel tests would
  // share: only the map's own tests switch it on.
  host().settings.WriteInt("Corvalink", "MapPort", 0);
  // The state a fresh module load has, also when cases share a process.
  ResetSubsystemState();
  flyhost::BuildHostTable(table_);
  ASSERT_EQ(200, DLLGetSDKVersion());
  ASSERT_EQ(7, DLLInitPrivate(&table_, 7));
  ASSERT_EQ(1, DLLInit(&callbacks_, &identity_));
  pluginHandle_ = flyhost::api::GetPluginHandle(7);
  auto menuSetup = reinterpret_cast<MenuSetupCallbackFn>(callbacks_.slot[kCbMenuSetup]);
  ASSERT_NE(nullptr, menuSetup);
  menuSetup();
}

void PluginFixture::TearDown() {
  DLLKill();
  host().settings.Flush();  // written before the folder goes
  dplay::ClearMachineConfig();
  host().windows.SetCellObserver(nullptr);
  host().output.SetObserver(nullptr);
  if (chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd_;
}

void PluginFixture::Idle(float seconds) {
  reinterpret_cast<IdleCallbackFn>(callbacks_.slot[kCbIdle])(seconds);
}

void PluginFixture::Key(int key, int modifiers) {
  reinterpret_cast<KeyCallbackFn>(callbacks_.slot[kCbKey])(key, modifiers);
}

int32_t PluginFixture::EventFrom(int32_t owner, uint32_t window, uint32_t component, uint32_t event,
                                 uint32_t datum) {
  auto fn = reinterpret_cast<WindowEventCallbackFn>(callbacks_.slot[kCbWindowEvent]);
  return fn(owner, window, component, event, datum);
}

int32_t PluginFixture::Event(uint32_t window, uint32_t component, uint32_t event, uint32_t datum) {
  return EventFrom(pluginHandle_, window, component, event, datum);
}

void PluginFixture::ChoosePluginMenu() {
  flyhost::Menu menu;
  flyhost::MenuItem item;
  ASSERT_TRUE(host().media.FindMenuItem("Plugins", "CorvaLink", &menu, &item));
  // The owner is 0 here, not the plug-in's handle that Event passes; the menu bar and menu take
  // the places of window and component.
  EventFrom(0, menu.bar, menu.id, FourCC("slct"), item.id);
}

void PluginFixture::TrafficReset() {
  reinterpret_cast<EmptyCallbackFn>(callbacks_.slot[kCbTrafficReset])();
}

std::vector<std::string> PluginFixture::History() const {
  std::vector<std::string> lines;
  auto list = flyhost::Host::Get().windows.ControlSnapshot(FourCC("cvMN"), FourCC("hist"));
  if (!list) return lines;
  // An empty row still gives a string, so indexes match the list's.
  for (auto& line : list->lines) lines.push_back(line.empty() ? std::string() : line[0]);
  return lines;
}

std::string PluginFixture::LastHistoryLine() const {
  auto lines = History();
  return lines.empty() ? std::string() : lines.back();
}

std::vector<std::string> PluginFixture::NewHistory(size_t mark) const {
  auto lines = History();
  lines.erase(lines.begin(), lines.begin() + long(std::min(mark, lines.size())));
  return lines;
}

int PluginFixture::HistoryCount(const std::string& text) const {
  auto lines = History();
  return int(std::count(lines.begin(), lines.end(), text));
}

bool PluginFixture::HistoryContains(const std::string& text) const {
  return HistoryCount(text) > 0;
}

void PluginFixture::Enter(const std::string& text) {
  ASSERT_TRUE(host().windows.UserType(FourCC("cvMN"), FourCC("text"), text)) << text;
  Event(FourCC("cvMN"), FourCC("text"), FourCC("tent"));
}

void PluginFixture::SetCom1(float mhz) {
  host().world.UpdateUser([&](flyhost::UserAircraft& u) { u.com1 = mhz; });
}

float PluginFixture::Com1() { return host().world.User().com1; }

std::vector<std::string> PluginFixture::Outputs(flyhost::OutputEvent::Kind kind) const {
  std::vector<std::string> out;
  for (auto& e : flyhost::Host::Get().output.Events())
    if (e.kind == kind) out.push_back(e.text);
  return out;
}

}  // namespace corvatest
