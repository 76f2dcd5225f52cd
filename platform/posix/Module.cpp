#include "platform/Module.h"

namespace platform {

// CorvaLink.so is linked with -z nodelete: dlclose never unmaps it.
void PinOwnModule() {}

}  // namespace platform
