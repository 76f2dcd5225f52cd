// Window files: the input replaces one of the plug-in's window files (the
// first byte picks which), flyhost reads it when the plug-in opens that
// window, and the plug-in works with whatever window came of it.
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/support/Sim.h"
#include "host/Windows.h"

namespace {

struct Target {
  const char* file;
  uint32_t window;
  const char* open;  // the command that makes the plug-in open it
};
const Target kTargets[] = {
    {"cvMain.win", FourCC("cvMN"), "menu Plugins CorvaLink"},
    {"cvAcft.WIN", FourCC("cvAC"), "menu Plugins CorvaLink"},
    {"cvConnect.win", FourCC("cvCN"), "choose cvMN cnmn conn"},
    {"cvATC.win", FourCC("cvTC"), "choose cvMN atc_ atcd"},
    {"cvFP.win", FourCC("cvFP"), "choose cvMN atc_ fpln"},
    {"cvP2PSession.win", FourCC("cvPS"), "choose cvMN mP2P sHos"},
    {"cvPic.win", FourCC("cvPC"), "choose cvMN hlmn abut"},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StateOutlivesInputs(argc, argv);
  fuzz::Sim::Get().SetStopped(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::Sim& sim = fuzz::Sim::Get();
  const Target& target = kTargets[data[0] % (sizeof kTargets / sizeof kTargets[0])];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string path = sim.root() + "/" + target.file;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  flyhost::Window parsed;
  std::string error;
  bool ok = flyhost::ParseWindowFile(path, parsed, error);
  fuzz::Require(ok == error.empty(), "a failed read must say why, a good one nothing");
  if (!ok)
    fuzz::Require(error.compare(0, path.size(), path) == 0, "the error names the file: " + error);

  // The plug-in opens its windows (the main window first, so that its menus
  // can open the others) and works with what it got; failures are answers.
  sim.runner().Execute("menu Plugins CorvaLink");
  sim.runner().Execute("pick cvAC list 1");
  sim.runner().Execute("click cvAC slBn");
  sim.runner().Execute(target.open);
  if (ok && sim.host().windows.IsOpen(parsed.id)) {
    for (const flyhost::Control& c : parsed.controls) {
      sim.runner().Execute("show " + flyhost::CodeText(parsed.id) + " " + flyhost::CodeText(c.id));
      sim.runner().Execute("click " + flyhost::CodeText(parsed.id) + " " + flyhost::CodeText(c.id));
    }
  }
  sim.ExitPlugin();
  sim.RestoreDataFile(target.file);
  sim.host().output.Clear();
  return 0;
}
