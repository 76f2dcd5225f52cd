// A cancelled thread unwinds with an exception that is not a C++ object;
// a catch-all must let it pass or the thread cannot end.
#pragma once

#include <cxxabi.h>

namespace platform {

// Call inside catch (...): true while the caught exception is the forced
// unwinding of a cancelled thread, which must be rethrown. Testing the type
// instead of catching abi::__forced_unwind& binds no reference to an object
// that does not exist.
inline bool UnwindingForCancel() { return abi::__cxa_current_exception_type() == nullptr; }

}  // namespace platform
