// The plug-in's own module stays loaded until the process ends, so that a
// worker left running at unload (a name look-up stuck in the resolver) never
// runs code that is gone: -z nodelete on Linux (nothing to do here), the
// module pinned on Windows.
#pragma once

namespace platform {

// Once at start-up; any number of calls pin once.
void PinOwnModule();

}  // namespace platform
