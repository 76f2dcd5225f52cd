// The other pilots shown as aircraft.
#pragma once

class CPilotList {
 public:
  // Removes the network pilots, or every record when all is true.
  void Clear(bool all);
};
extern CPilotList g_pilotList;
