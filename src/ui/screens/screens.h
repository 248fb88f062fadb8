#pragma once
// The entry points of the screens. A screen's own file registers its factory:
//
//   static ui::screens::Register reg(ui::screens::ScreenId::calc,
//                                    [](const ui::screens::ScreenArgs &a) { return new CalcScreen; });
//
// Until a screen has landed, make gives a plain "coming" page in its place.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace content {
class Repository;
}

namespace ui::screens {

enum class ScreenId {
  home,     // HomeScreen: repo, s (start section id), openCalc
  section,  // SectionScreen: repo, sectionId, sub
  search,   // SearchScreen: repo, query (empty)
  trainer,  // TrainerScreen: repo, no section
  routes,   // the courses list: repo
  sandbox,  // SandboxScreen: ex, from
  calc,     // CalcScreen
  sci,      // SciScreen
  bits,     // BitsScreen
};

struct ScreenArgs {
  content::Repository *repo = nullptr;
  std::optional<std::string> s;  // home: the section to open after start
  bool openCalc = false;         // home: open the calculators after start
  std::string sectionId;         // section
  std::string sub;               // section: the subsection number to open at ("8.4"), or empty
  std::string query;             // search
  std::optional<std::string> ex;    // sandbox: example id
  std::optional<std::string> from;  // sandbox: label of the section it was opened from
  QWidget *parent = nullptr;        // home: the window it starts in, so it is built at its width
};

using Factory = std::function<QWidget *(const ScreenArgs &)>;

struct Register {
  Register(ScreenId id, Factory factory);
};

bool isRegistered(ScreenId id);
// A new screen widget; a "coming" page when the screen is not built yet.
QWidget *make(ScreenId id, const ScreenArgs &args);

// What make gives for a screen with no factory; the stand-in pages register it.
using Fallback = std::function<QWidget *(ScreenId, const ScreenArgs &)>;
struct RegisterFallback {
  explicit RegisterFallback(Fallback fallback);
};

}  // namespace ui::screens
