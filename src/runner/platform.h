#pragma once
// What the runner needs of the operating system, without Qt: one side per platform.
namespace platform {

// Attaches to the parent console (or opens one under a debugger) so that output is seen.
void prepareConsole();
// Initialises COM for an apartment-threaded process where the platform has it.
bool initCom();
void shutdownCom();
// True when the system asks for dark window frames.
bool systemPrefersDark();

}  // namespace platform
