#include "plugin/FlyParameters.h"

CFlyParameters g_flyParameters;
