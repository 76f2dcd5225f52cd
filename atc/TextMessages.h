#pragma once

#include "wire/Texts.h"

// "#TM" lines: text messages.
void handleTM(const wire::TextMessageView& line);
