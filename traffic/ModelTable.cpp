#include "traffic/ModelTable.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/RegularFile.h"
#include "plugin/History.h"
#include "text/FixedText.h"
#include "wire/Fields.h"

CModelTable g_modelTable;

namespace {

constexpr const char* kTableFile = "CSL_ICAO.csv";
// The shipped table is 5 KB; 500 rows of 1023 bytes, the most it can use,
// stay below this.
constexpr size_t kMaxTableBytes = 1 << 20;

// One table line split at ",": false when it has fewer than five fields.
bool ParseTableLine(const std::string& line, CModelTableLine& out) {
  // As far as a C string goes: a NUL in a broken file ends the row there.
  const wire::Fields fields(line.c_str(), ',');
  if (!fields.Has(4)) return false;
  std::string f[6];
  for (int n = 0; n < 5; ++n) f[n] = fields.At(size_t(n));
  bool hasActiv = fields.Has(5);
  if (hasActiv) f[5] = fields.At(5);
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

std::vector<CModelTableLine> LoadModelTable() {
  CModelTable& w = g_modelTable;
  // Reset before the read, so that a failed read leaves no rows of an earlier load in use.
  w.count = 0;
  std::vector<CModelTableLine> lines;
  std::string content, why;
  if (platform::ReadRegularFile(kTableFile, &content, &why, kMaxTableBytes) !=
      platform::FileRead::kRead) {
    ShowMessageOnce(std::string(kTableFile) + ": " + why + ", so the aircraft list is empty.");
    return lines;
  }
  std::istringstream file(content);
  std::string line;
  while (w.count < CModelTable::kMaxRows && std::getline(file, line)) {
    // getline removes only the '\n'; a '\r' left in the last field would make "A\r" differ from
    // "A".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1023) line.resize(1023);
    if (line.empty()) continue;
    CModelTableLine row;
    if (!ParseTableLine(line, row)) continue;
    CModelRow& r = w.rows[w.count];
    CopyField(r.cslName, sizeof r.cslName, row.cell[2] + ".cvx");
    CopyField(r.peerName, sizeof r.peerName, row.cell[3] + ".cvx");
    r.active = row.cell[5] == "A" ? 1 : 0;
    w.count++;
    lines.push_back(std::move(row));
  }
  if (w.count == 0)
    ShowMessageOnce(std::string(kTableFile) +
                    ": no line with five fields, so the aircraft list is empty.");
  return lines;
}
