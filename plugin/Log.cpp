#include "plugin/Log.h"

#include "plugin/HostApi.h"

void LogDetail(const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  HostWriteLog(line.c_str());
}
