#include "plugin/HostApi.h"

// Defined with their declaration, below every subsystem: the frame only
// fills them (DLLInitPrivate).
HostApiTable g_hostTable;
int32_t g_referenceNumber = 0;
