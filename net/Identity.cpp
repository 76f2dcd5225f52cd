#include "net/Identity.h"

CIdentity g_identity;

void CIdentity::Reset() { *this = CIdentity(); }
