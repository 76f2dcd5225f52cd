// The model table of CSL_ICAO.csv and the own aircraft chosen from it: traffic
// state, read by the aircraft window that shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// One row of the table as the aircraft window lists it: Description, Model,
// Csl, P2P, Engine and Activ.
struct CModelTableLine {
  std::string cell[6];
};

// Reads "CSL_ICAO.csv" anew into g_modelTable's rows (at most kMaxRows) and
// returns them as the window lists them. Lines with fewer than five fields
// are skipped; a missing file or one without a usable line leaves no rows and
// says so in the history, once.
std::vector<CModelTableLine> LoadModelTable();
