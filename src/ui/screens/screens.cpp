/*
 * Keeps one table of screen factories, filled by static Register objects, and builds screens from
 * it on demand. When a factory is missing, empty or returns null, the registered fallback is asked
 * instead; with no fallback the result is null.
 */
#include "ui/screens/screens.h"

#include <map>

namespace ui::screens {
namespace {
// Function-local, so the map exists by the time the first static Register writes to it, whatever
// order the files start up in.
std::map<ScreenId, Factory> &factories() {
  static std::map<ScreenId, Factory> f;
  return f;
}
Fallback &fallback() {
  static Fallback f;
  return f;
}
}  // namespace

Register::Register(ScreenId id, Factory factory) { factories()[id] = std::move(factory); }

RegisterFallback::RegisterFallback(Fallback f) { fallback() = std::move(f); }

bool isRegistered(ScreenId id) { return factories().count(id) != 0; }

QWidget *make(ScreenId id, const ScreenArgs &args) {
  auto it = factories().find(id);
  if (it != factories().end() && it->second) {
    if (QWidget *w = it->second(args)) return w;
  }
  return fallback() ? fallback()(id, args) : nullptr;
}

}  // namespace ui::screens
