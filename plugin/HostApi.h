// The plug-in's only way to the host: one wrapper per host operation, calling
// through the table that DLLInitPrivate copied. An empty slot answers 0.
#pragma once

#include <type_traits>

#include "hostapi/HostTable.h"
#include "platform/HostThread.h"

// The table and reference number kept by DLLInitPrivate.
extern HostApiTable g_hostTable;
extern int32_t g_referenceNumber;

namespace hostcall {
template <typename Fn>
struct Slot {
  Fn fn;
  template <typename... Args>
  auto operator()(Args... args) const {
    using Result = decltype(fn(args...));
    if constexpr (std::is_void_v<Result>) {
      if (fn) fn(args...);
    } else {
      if (!fn) return Result{};
      return fn(args...);
    }
  }
};
// Simulator objects are made and destroyed on the host thread only.
template <int slot>
inline void CheckThread() {
  if constexpr (slot == kSlotCreateObject || slot == kSlotDestroyObject)
    platform::AssertHostThread();
}
}  // namespace hostcall

// params and args are whole parenthesised lists: they cannot take more.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define CORVA_WRAPPER(name, result, params, args)                            \
  inline result Host##name params {                                          \
    hostcall::CheckThread<kSlot##name>();                                    \
    return hostcall::Slot<hostfn::name>{                                     \
        reinterpret_cast<hostfn::name>(g_hostTable.slot[kSlot##name])} args; \
  }
// NOLINTEND(bugprone-macro-parentheses)
CORVA_HOST_OPS(CORVA_WRAPPER)
#undef CORVA_WRAPPER

// HostCreateObject adds the reference number.
inline HostObject* HostCreateObject(const char* modelFile) {
  return HostCreateObject(g_referenceNumber, modelFile);
}
