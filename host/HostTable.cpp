/*
 * Zeroes the table, then expands CORVA_HOST_OPS into one assignment per operation, from its api
 * function to its slot.
 */
#include <cstring>

#include "host/HostApi.h"

namespace flyhost {

void BuildHostTable(HostApiTable& table) {
  std::memset(&table, 0, sizeof table);
#define CORVA_HOST_SLOT(name, result, params, args) \
  table.slot[kSlot##name] = reinterpret_cast<void*>(&api::name);
  CORVA_HOST_OPS(CORVA_HOST_SLOT)
#undef CORVA_HOST_SLOT
}

}  // namespace flyhost
