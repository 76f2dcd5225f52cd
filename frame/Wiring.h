// The one place that joins the subsystems to the protocol layer and ui/ to
// the subsystems: the line handlers and the hooks, put in at start-up.
#pragma once

// Idempotent; DLLInit calls it before anything can receive a line.
void WireSubsystems();

// Puts every subsystem's state object back to its values at load, as a fresh
// module load leaves them; the tests start each case from there.
void ResetSubsystemState();
