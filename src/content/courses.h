#pragma once
// Courses ("routes.json"): guided routes of steps through the sections.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content/result.h"

namespace content {

struct RouteHard {
  std::string symptom, why, where;
};

struct RouteStep {
  int64_t n = 0;
  std::vector<std::string> labels;
  std::string take, skip, stage;
  std::vector<RouteHard> hard;
};

struct RoutePlan {
  std::string key, title, level, board;
  std::vector<RouteStep> steps;

  // Title before the first ": ", with the first "Маршрут" made "Курс".
  std::string name() const;
  // Title after the first ": " (all of it when none), first character upper-cased.
  std::string subtitle() const;
};

// Strict: one bad course fails the whole file.
Result<std::vector<RoutePlan>> parseRoutes(std::string_view json);

}  // namespace content
