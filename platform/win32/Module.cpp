#include "platform/Module.h"

#include <windows.h>

namespace platform {

void PinOwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&PinOwnModule), &module);
}

}  // namespace platform
