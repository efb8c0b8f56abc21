// The system error box: a text with the system's description of an error
// code as caption, the only box the program can show before its message
// catalogues are loaded.
#pragma once

// A negative code stands for the system's last error (plat::GetLastError).
// When the system has no text for the code, the caption is "Error <code>".
void SystemErrorBox(const char* text, int code);
