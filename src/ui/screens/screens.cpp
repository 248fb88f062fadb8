#include "ui/screens/screens.h"

#include <map>

#include "ui/screens/coming_page.h"

namespace ui::screens {
namespace {
std::map<ScreenId, Factory> &factories() {
  static std::map<ScreenId, Factory> f;
  return f;
}
}  // namespace

Register::Register(ScreenId id, Factory factory) { factories()[id] = std::move(factory); }

bool isRegistered(ScreenId id) { return factories().count(id) != 0; }

QWidget *make(ScreenId id, const ScreenArgs &args) {
  auto it = factories().find(id);
  if (it != factories().end() && it->second) {
    if (QWidget *w = it->second(args)) return w;
  }
  if (id == ScreenId::home) return new HomeEntry(args);
  return new ComingPage(id);
}

}  // namespace ui::screens
