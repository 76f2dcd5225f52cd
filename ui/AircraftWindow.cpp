/*
 * Shows the model table in a window and stores the pilot's choice in g_modelTable. Opening the
 * window, or a check or uncheck event in it, reads the table file anew and rebuilds the list.
 * Choosing copies the cells of the selected line into the table's own-aircraft fields, and only
 * then are the flight plan and the peer session updated from them.
 */
#include "ui/AircraftWindow.h"

#include <cctype>

#include "hostapi/HostCodes.h"
#include "p2p/P2PSession.h"
#include "plugin/HostApi.h"
#include "plugin/Windows.h"
#include "ui/FlightPlan.h"

void OpenAircraftWindow(int32_t owner) {
  HostOpenWindow(kAircraftWindow, "cvAcft.WIN", owner);
  FillAircraftList();
}

void FillAircraftList() {
  // The columns go as well as the lines, since each refill adds all six again.
  HostListClearColumns(kAircraftWindow, aircraftwin::kList);
  HostListClear(kAircraftWindow, aircraftwin::kList);
  HostListAddColumn(kAircraftWindow, aircraftwin::kList, 200, "Description");
  HostListAddColumn(kAircraftWindow, aircraftwin::kList, 45, "Model");
  HostListAddColumn(kAircraftWindow, aircraftwin::kList, 45, "Csl");
  HostListAddColumn(kAircraftWindow, aircraftwin::kList, 45, "P2P");
  HostListAddColumn(kAircraftWindow, aircraftwin::kList, 45, "Engine");
  HostListAddColumn(kAircraftWindow, aircraftwin::kList, 20, "Activ");

  for (const CModelTableLine& row : LoadModelTable()) {
    HostListAddLine(kAircraftWindow, aircraftwin::kList, 12);
    int lineIndex = HostListGetCount(kAircraftWindow, aircraftwin::kList) - 1;
    for (int c = 0; c < 6; ++c)
      HostListSetCell(kAircraftWindow, aircraftwin::kList, lineIndex, c, row.cell[c].c_str());
  }
}

int32_t OnAircraftWindowEvent(uint32_t control, uint32_t event) {
  if (event == kEventAction && control == aircraftwin::kSelect)
    ChooseAircraft();
  else if (event == kEventCheck || event == kEventUncheck)
    FillAircraftList();
  return 0;
}

void ChooseAircraft() {
  CModelTable& w = g_modelTable;
  int line = HostListGetSelection(kAircraftWindow, aircraftwin::kList, 0);
  // Without a selection the window stays open and the earlier choice stands.
  if (line == -1) return;
  // The column numbers follow the order in which FillAircraftList adds them.
  HostListGetCell(kAircraftWindow, aircraftwin::kList, line, 0, w.description,
                  sizeof w.description);
  HostListGetCell(kAircraftWindow, aircraftwin::kList, line, 1, w.model, sizeof w.model);
  HostListGetCell(kAircraftWindow, aircraftwin::kList, line, 2, w.csl, sizeof w.csl);
  HostListGetCell(kAircraftWindow, aircraftwin::kList, line, 3, w.peerModel, sizeof w.peerModel);
  HostListGetCell(kAircraftWindow, aircraftwin::kList, line, 4, w.engine, sizeof w.engine);
  // toupper is undefined for negative values, hence the cast.
  for (char* p = w.engine; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
  SetFlightPlanAircraft();
  P2PSetPeerModel(w.peerModel);
  HostCloseWindow(kAircraftWindow);
  // Without peer objects the mark stays set, so a later choice can still publish.
  if (w.republish && P2PObjectsExist()) {
    w.republish = 0;
    P2PPublishPeerInfo();
  }
}
