// The host's side of the host API: one function per operation, and the
// table that hands them to a plug-in.
#pragma once

#include "hostapi/HostTable.h"

namespace flyhost {
namespace api {
#define CORVA_HOST_DECL(name, result, params, args) result name params;
CORVA_HOST_OPS(CORVA_HOST_DECL)
#undef CORVA_HOST_DECL
}  // namespace api

// Fills every slot of the table that the host serves; the others stay empty.
void BuildHostTable(HostApiTable& table);
}  // namespace flyhost
