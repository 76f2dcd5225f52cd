#include "ui/CommandLine.h"

void ExecuteCommandLine() {}
