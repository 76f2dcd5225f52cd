/*
 * Holds the single aircraft record; Reset assigns a freshly built one.
 */
#include "plugin/FlyParameters.h"

CFlyParameters g_flyParameters;

void CFlyParameters::Reset() { *this = CFlyParameters(); }
