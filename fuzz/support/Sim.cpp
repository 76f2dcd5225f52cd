#include "fuzz/support/Sim.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "host/HostApi.h"
#include "net/Connection.h"
#include "frame/EntryPoints.h"
#include "frame/Teardown.h"
#include "ui/MainWindow.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {
Sim* s_sim = nullptr;  // never destroyed: the plug-in runs until exit
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what.c_str());
  // Still null while the constructor runs, so a failed start prints its message alone.
  if (s_sim) {
    // What the pilot saw last tells why.
    auto events = s_sim->host().output.Events();
    // At most the last 20 events: with 50 recorded, printing starts at index 30.
    for (size_t i = events.size() > 20 ? events.size() - 20 : 0; i < events.size(); ++i)
      std::fprintf(stderr, "  [%s] %s\n", flyhost::KindName(events[i].kind),
                   events[i].text.c_str());
  }
  std::fflush(stderr);
  abort();
}

void StateOutlivesInputs(int* argc, char*** argv) {
  // Static, because libFuzzer goes on using the argument array after this function returns.
  static std::vector<char*> args;
  static char flag[] = "-detect_leaks=0";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, flag);  // first, so that a flag given by hand wins
  // argv ends in a null pointer that argc does not count: 3 arguments become 4, with 5 entries in
  // the vector.
  args.push_back(nullptr);
  *argc = int(args.size()) - 1;
  *argv = args.data();
}

Sim& Sim::Get() {
  // s_sim is set only after the constructor returns, so nothing called from there may use Get.
  if (!s_sim) s_sim = new Sim();
  return *s_sim;
}

Sim::Sim() {
  // tmpfs when there is one: every settings write reaches the disk with fsync.
  std::string base =
      access("/dev/shm", W_OK) == 0 ? "/dev/shm" : fs::temp_directory_path().string();
  std::string pattern = base + "/corvafuzz.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place and needs a writable, terminated string.
  buffer.push_back(0);
  Require(mkdtemp(buffer.data()) != nullptr, "mkdtemp");
  folder_ = buffer.data();
  root_ = folder_ + "/root";
  fs::copy(std::string(CORVA_SOURCE_DIR) + "/data", root_, fs::copy_options::recursive);
  fs::remove(root_ + "/README.md");
  fs::create_directories(root_ + "/METAR");
  // Set before the plug-in starts, so that a lookup of the user's configuration folder lands in
  // the temporary one.
  setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
  Require(chdir(root_.c_str()) == 0, "chdir into the root copy");

  host().Reset();
  host().settings.Load(folder_ + "/flyhost.ini");
  // No live map: a server started and stopped with every main window would
  // only slow the inputs down.
  host().settings.WriteInt("Corvalink", "MapPort", 0);
  // Quiet: fuzzing prints nothing per event.
  runner_ = new flyhost::CommandRunner(link_, [](const std::string&) {});
  runner_->SetStopFlag(&stop_);
  flyhost::PluginEntryPoints entries{&DLLGetSDKVersion, &DLLInitPrivate, &DLLGetReferenceNumber,
                                     &DLLInit, &DLLKill};
  std::string error;
  Require(link_.Attach(entries, &error) && link_.Start(&error), "plug-in start: " + error);
}

void Sim::Run(const std::string& command) {
  auto result = runner().Execute(command);
  Require(result.ok, "command '" + command + "': " + result.error);
}

void Sim::Frames(int n, float seconds) {
  for (int i = 0; i < n; ++i) runner().Frame(seconds);
}

void Sim::OpenMainWindow() {
  if (host().windows.IsOpen(FourCC("cvMN"))) return;
  Run("menu Plugins CorvaLink");
  // When the aircraft window comes up, a model has to be chosen before the main window can be
  // required.
  if (host().windows.IsOpen(FourCC("cvAC"))) {
    Run("pick cvAC list 1");
    Run("click cvAC slBn");
  }
  Require(host().windows.IsOpen(FourCC("cvMN")), "main window open");
}

void Sim::ExitPlugin() { TearDown(TeardownEnd::kExit); }

void Sim::RestoreDataFile(const std::string& name) {
  fs::copy_file(std::string(CORVA_SOURCE_DIR) + "/data/" + name, root_ + "/" + name,
                fs::copy_options::overwrite_existing);
}

bool Sim::Connect(const std::string& endpoint, const std::string& callsign) {
  OpenMainWindow();
  Run("choose cvMN cnmn conn");
  auto popup = host().windows.ControlSnapshot(FourCC("cvCN"), FourCC("ipMN"));
  Require(popup.has_value(), "server pop-up");
  // The old item count is the index of the entry added next: after items 0 to 2 it is 3.
  int index = int(popup->items.size());
  host().windows.PopupAdd(FourCC("cvCN"), FourCC("ipMN"), uint32_t(index), endpoint);
  uint32_t item = 0;
  Require(host().windows.UserPickPopup(FourCC("cvCN"), FourCC("ipMN"), index, &item),
          "pick the server");
  // The pick above changes the host's pop-up; this event tells the plug-in about it.
  link_.WindowEvent(link_.Handle(), FourCC("cvCN"), FourCC("ipMN"), FourCC("slct"), item);
  Run("type cvCN csgn " + callsign);
  Run("click cvCN okBn");
  // The frames finish a connect; here it is finished at once.
  while (ConnectionPending()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    PollConnection();
  }
  return IsConnected();
}

}  // namespace fuzz
