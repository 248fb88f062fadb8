#pragma once
// What the runner needs of the operating system, without Qt: a Windows side
// (platform_win.cpp) and a POSIX side (platform_posix.cpp).
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Attaches to the parent console, or opens one when a debugger runs the program without
// one, so that diagnostics are seen. Nothing to do on POSIX.
void prepareConsole();
// COM for an apartment-threaded process (Windows); the result is not examined.
void initCom();
void shutdownCom();

// The program's arguments without the program name, as UTF-8, in order. On Windows they
// are read again from the process's command line; an argument that does not convert is
// kept as an empty text so that positions hold.
std::vector<std::string> commandLineUtf8(int argc, char **argv);

// The system's application colour setting: true for dark, false for light, none when the
// system does not say (the caller then infers it from the toolkit's palette).
std::optional<bool> systemPrefersDark();

// Gives the native window a dark or light frame where the system draws frames itself.
void applyDarkFrame(void *nativeWindow, bool dark);

// True when a native message tells that the system's colours changed, so the setting
// must be read again.
bool isColorChangeMessage(const void *nativeMessage);

}  // namespace platform
