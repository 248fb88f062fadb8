#include "platform.h"

namespace platform {

void prepareConsole() {}
void initCom() {}
void shutdownCom() {}

std::vector<std::string> commandLineUtf8(int argc, char **argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc && argv; ++i) out.emplace_back(argv[i] ? argv[i] : "");
  return out;
}

// POSIX desktops publish no setting this layer could read without the toolkit.
std::optional<bool> systemPrefersDark() { return std::nullopt; }

void applyDarkFrame(void *, bool) {}

bool isColorChangeMessage(const void *) { return false; }

}  // namespace platform
