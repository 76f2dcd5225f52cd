#pragma once

#include "wire/Weather.h"

// "#WD" lines: wind layers.
void handleWD(const wire::WindsView& winds);
