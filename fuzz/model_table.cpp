// The model table (CSL_ICAO.csv) and the model names in it: the input is the
// table. The aircraft window lists it, each row can be chosen as the own
// aircraft, and its names become other pilots' and peers' models. Every
// model the plug-in makes an aircraft of is a file directly in "cvmd".
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz/support/Sim.h"
#include "traffic/ModelMatching.h"
#include "traffic/ModelTable.h"
#include "traffic/PilotList.h"

namespace {

constexpr uint32_t kAircraft = FourCC("cvAC");
constexpr int kRowsTried = 40;

void RequireModelsInFolder() {
  for (const auto& object : fuzz::Sim::Get().host().world.Traffic()) {
    const std::string& model = object.model;
    fuzz::Require(model.rfind("cvmd/", 0) == 0 && model.find('/', 5) == std::string::npos,
                  "an aircraft made of a file outside the model folder: " + model);
  }
}

// Each model name of a row, as another pilot's type and as a peer's file.
void TryNames(const CModelRow& row, const std::string& cslCell) {
  SPosition where{50.03 * 3600, 8.57 * 3600, 3000};
  CPilot pilot("FUZZ1", 0);
  pilot.position = where;
  pilot.ChangeModel(cslCell.c_str(), '1');
  RequireModelsInFolder();
  pilot.DestroyAircraft();

  char name[20];
  std::strncpy(name, row.peerName, sizeof name);
  name[sizeof name - 1] = 0;
  MapPeerModel(name, sizeof name);
  fuzz::Require(std::memchr(name, 0, sizeof name) != nullptr, "a mapped name without its end");
  if (CPilot* peer = CreatePeerAircraft("FUZZP2P", name, where)) {
    RequireModelsInFolder();
    peer->DestroyAircraft();
    delete peer;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StateOutlivesInputs(argc, argv);
  fuzz::Sim::Get().OpenMainWindow();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sim& sim = fuzz::Sim::Get();
  {
    std::ofstream out(sim.root() + "/CSL_ICAO.csv", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  sim.OpenMainWindow();
  sim.Run("choose cvMN mP2P cAfT");  // the aircraft window, read from the table now
  fuzz::Require(sim.host().windows.IsOpen(kAircraft), "aircraft window open");
  auto list = sim.host().windows.ControlSnapshot(kAircraft, FourCC("list"));
  fuzz::Require(list && int(list->lines.size()) == g_modelTable.count,
                "the list shows every row the table holds");

  int rows = std::min(g_modelTable.count, kRowsTried);
  for (int i = 0; i < rows; ++i) {
    const auto& cells = list->lines[size_t(i)];
    TryNames(g_modelTable.rows[i], cells.size() > 2 ? cells[2] : std::string());
  }
  // The last row becomes the own aircraft.
  if (rows > 0) {
    sim.Run("pick cvAC list " + std::to_string(g_modelTable.count - 1));
    sim.Run("click cvAC slBn");
    fuzz::Require(std::memchr(g_modelTable.model, 0, sizeof g_modelTable.model),
                  "the own model without its end");
  } else {
    sim.Run("close cvAC");
  }
  g_pilotList.Clear(true);
  fuzz::Require(sim.host().world.Traffic().empty(), "aircraft outlive their pilots");
  sim.host().output.Clear();
  return 0;
}
