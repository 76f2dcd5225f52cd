// The model table of CSL_ICAO.csv and the own aircraft chosen from it: traffic
// state, read by the aircraft window that fills and shows it.
#pragma once

#include <cstdint>

struct CModelRow {
  char cslName[20];   // Csl + ".cvx"
  char peerName[20];  // P2P + ".cvx"
  int32_t active;     // the row's Activ value is "A"
};

struct CModelTable {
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
extern CModelTable g_modelTable;
