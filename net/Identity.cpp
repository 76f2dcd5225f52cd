#include "net/Identity.h"

CIdentity g_identity;

void CIdentity::Reset() { *this = CIdentity(); }

bool IsUsOrAll(std::string_view addressee) {
  return addressee == g_identity.callsign || addressee == "*" || addressee == "*P";
}
