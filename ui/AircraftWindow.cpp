#include "ui/AircraftWindow.h"

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>

#include "p2p/P2PSession.h"
#include "platform/RegularFile.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/Windows.h"
#include "text/FieldReader.h"
#include "text/FixedText.h"
#include "ui/FlightPlan.h"

namespace {

constexpr uint32_t kList = FourCC("list");
constexpr const char* kTableFile = "CSL_ICAO.csv";

// One table line split at ",": false when it has fewer than five fields.
struct TableLine {
  std::string cell[6];
};
bool ParseTableLine(const std::string& line, TableLine& out) {
  CFieldReader fields(line.c_str(), ",");
  std::string f[6];
  int n = 0;
  try {
    for (; n < 5; ++n) f[n] = fields.Next();
  } catch (CFieldReader::NoSuchElement&) {
    return false;
  }
  bool hasActiv = fields.HasMore();
  if (hasActiv) f[5] = fields.Next();
  // The Csl and P2P columns start with the blank after the comma.
  std::string csl = f[2].empty() ? f[2] : f[2].substr(1, 15);
  std::string p2p = f[3].empty() ? f[3] : f[3].substr(1);
  out.cell[0] = f[0];
  out.cell[1] = f[1];
  out.cell[2] = csl;
  out.cell[3] = p2p;
  out.cell[4] = f[4];
  out.cell[5] = (csl == p2p || !hasActiv) ? std::string("A") : f[5];
  return true;
}

}  // namespace

void OpenAircraftWindow(int32_t owner) {
  HostOpenWindow(kAircraftWindow, "cvAcft.WIN", owner);
  FillAircraftList();
}

void FillAircraftList() {
  CModelTable& w = g_modelTable;
  w.count = 0;
  HostListClearColumns(kAircraftWindow, kList);
  HostListClear(kAircraftWindow, kList);
  HostListAddColumn(kAircraftWindow, kList, 200, "Description");
  HostListAddColumn(kAircraftWindow, kList, 45, "Model");
  HostListAddColumn(kAircraftWindow, kList, 45, "Csl");
  HostListAddColumn(kAircraftWindow, kList, 45, "P2P");
  HostListAddColumn(kAircraftWindow, kList, 45, "Engine");
  HostListAddColumn(kAircraftWindow, kList, 20, "Activ");

  std::string content, why;
  if (platform::ReadRegularFile(kTableFile, &content, &why) != platform::FileRead::kRead) {
    ShowMessageOnce(std::string(kTableFile) + ": " + why + ", so the aircraft list is empty.");
    return;
  }
  std::istringstream file(content);
  std::string line;
  while (w.count < CModelTable::kMaxRows && std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1023) line.resize(1023);
    if (line.empty()) continue;
    TableLine row;
    if (!ParseTableLine(line, row)) continue;
    HostListAddLine(kAircraftWindow, kList, 12);
    int lineIndex = HostListGetCount(kAircraftWindow, kList) - 1;
    for (int c = 0; c < 6; ++c) HostListSetCell(kAircraftWindow, kList, lineIndex, c, row.cell[c].c_str());
    CModelRow& r = w.rows[w.count];
    CopyField(r.cslName, sizeof r.cslName, row.cell[2] + ".cvx");
    CopyField(r.peerName, sizeof r.peerName, row.cell[3] + ".cvx");
    r.active = row.cell[5] == "A" ? 1 : 0;
    w.count++;
  }
  if (w.count == 0)
    ShowMessageOnce(std::string(kTableFile) +
                    ": no line with five fields, so the aircraft list is empty.");
}

int32_t OnAircraftWindowEvent(uint32_t control, uint32_t event) {
  if (event == FourCC("actn") && control == FourCC("slBn"))
    ChooseAircraft();
  else if (event == FourCC("chek") || event == FourCC("uchk"))
    FillAircraftList();
  return 0;
}

void ChooseAircraft() {
  CModelTable& w = g_modelTable;
  int line = HostListGetSelection(kAircraftWindow, kList, 0);
  if (line == -1) return;
  HostListGetCell(kAircraftWindow, kList, line, 0, w.description, sizeof w.description);
  HostListGetCell(kAircraftWindow, kList, line, 1, w.model, sizeof w.model);
  HostListGetCell(kAircraftWindow, kList, line, 2, w.csl, sizeof w.csl);
  HostListGetCell(kAircraftWindow, kList, line, 3, w.peerModel, sizeof w.peerModel);
  HostListGetCell(kAircraftWindow, kList, line, 4, w.engine, sizeof w.engine);
  for (char* p = w.engine; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
  SetFlightPlanAircraft();
  P2PSetPeerModel(w.peerModel);
  HostCloseWindow(kAircraftWindow);
  if (w.republish && P2PObjectsExist()) {
    w.republish = 0;
    P2PPublishPeerInfo();
  }
}
