// The own aircraft choice and the model table behind the aircraft window.
#pragma once

#include <cstdint>

struct CModelRow {
  char cslName[20];   // Csl + ".cvx"
  char peerName[20];  // P2P + ".cvx"
  int32_t active;     // the row's Activ value is "A"
};

struct CAircraftWindow {
  static constexpr int kMaxRows = 500;
  char description[1024] = "";
  char csl[10] = "";  // the own type announced to others
  char model[10] = "C172.cvx";
  char engine[2] = "";
  char peerModel[10] = "";
  int32_t republish = 0;
  int32_t count = 0;
  CModelRow rows[kMaxRows] = {};
};
extern CAircraftWindow g_aircraftWindow;

// Opens the aircraft window and fills its list.
void OpenAircraftWindow(int32_t owner);
void FillAircraftList();
int32_t OnAircraftWindowEvent(uint32_t control, uint32_t event);
void ChooseAircraft();
