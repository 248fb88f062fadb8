#include "platform.h"

#include <cstdlib>
#include <cstring>

namespace platform {

void prepareConsole() {}
bool initCom() { return true; }
void shutdownCom() {}

bool systemPrefersDark() {
  // Desktop environments that publish a dark GTK theme name it with a ":dark" suffix.
  const char *theme = std::getenv("GTK_THEME");
  return theme && std::strstr(theme, ":dark") != nullptr;
}

}  // namespace platform
