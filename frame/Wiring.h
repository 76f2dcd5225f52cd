// The one place that joins the subsystems to the protocol layer and ui/ to
// the subsystems: the line handlers and the hooks, put in at start-up.
#pragma once

#include <cstddef>

struct Route;

// Idempotent; DLLInit calls it before anything can receive a line. False,
// with a notice naming the fault, when the route table is refused: then no
// line is routed and DLLInit fails.
bool WireSubsystems();
// The same with another route table (the tests give a faulty one).
bool WireSubsystems(const Route* routes, size_t count);

// Puts every subsystem's state object back to its values at load, as a fresh
// module load leaves them; the tests start each case from there.
void ResetSubsystemState();
