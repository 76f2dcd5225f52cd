/*
 * Keeps the one ATC state object; Reset assigns a fresh one, so the header's member initialisers
 * are the only defaults.
 */
#include "atc/ATCState.h"

CATCState g_atcState;

void CATCState::Reset() { *this = CATCState(); }
