/*
 * Looks up the system's wording for an error code and shows it as the caption over the caller's
 * text.
 */
#include "core/syserror.h"

#include <string>

#include "platform/msgbox.h"
#include "platform/winerror.h"

void SystemErrorBox(const char* text, int code) {
  // The last error is read first, before another call can overwrite it.
  uint32_t c = code < 0 ? plat::GetLastError() : static_cast<uint32_t>(code);
  char* message = nullptr;
  plat::FormatMessageA(plat::FORMAT_MESSAGE_ALLOCATE_BUFFER | plat::FORMAT_MESSAGE_FROM_SYSTEM,
                       nullptr, c, 0, reinterpret_cast<char*>(&message), 0, nullptr);
  std::string caption = message ? std::string(message) : "Error " + std::to_string(c);
  plat::MessageBoxA(nullptr, text, caption.c_str(), plat::MB_ICONERROR | plat::MB_OK);
  plat::LocalFree(message);
}
