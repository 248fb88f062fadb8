#include "content/courses.h"

#include "base/utf.h"
#include "content/json_read.h"
#include "content/text.h"

namespace content {

using namespace detail;

std::string RoutePlan::name() const {
  size_t colon = title.find(": ");
  std::string n = colon == std::string::npos ? title : title.substr(0, colon);
  static const std::string from = "Маршрут";
  size_t at = n.find(from);
  if (at != std::string::npos) n.replace(at, from.size(), "Курс");
  return n;
}

std::string RoutePlan::subtitle() const {
  size_t colon = title.find(": ");
  std::string s = colon == std::string::npos ? title : title.substr(colon + 2);
  if (s.empty()) return s;
  size_t i = 0;
  char32_t c = base::nextCodePoint(s, i);
  char32_t u = toUpperCp(c);
  if (u == c) return s;
  std::string out;
  base::appendUtf8(out, u);
  out.append(s, i, std::string::npos);
  return out;
}

Result<std::vector<RoutePlan>> parseRoutes(std::string_view jsonText) {
  auto parsed = parseJson(jsonText, "routes.json");
  if (!parsed) return parsed.error();
  try {
    const Json &root = *parsed;
    requireObject(root, "routes.json");
    const Json *list = optList(root, "routes", "routes.json");
    if (!list) throw BadData("routes.json: \"routes\" missing");
    std::vector<RoutePlan> out;
    for (const auto &r : *list) {
      requireObject(r, "route");
      RoutePlan plan;
      plan.key = requiredText(r, "key", "route");
      std::string ctx = "route " + plan.key;
      plan.title = requiredText(r, "title", ctx);
      plan.level = text(r, "level", ctx);
      plan.board = text(r, "board", ctx);
      const Json *steps = optList(r, "steps", ctx);
      if (!steps) throw BadData(ctx + ": steps missing");
      for (const auto &s : *steps) {
        requireObject(s, ctx + ".step");
        RouteStep step;
        auto n = optInt(s, "n", ctx + ".step");
        if (!n) throw BadData(ctx + ".step: n missing");
        step.n = *n;
        std::string sctx = ctx + " step " + std::to_string(step.n);
        if (!optList(s, "labels", sctx)) throw BadData(sctx + ": labels missing");
        step.labels = textList(s, "labels", sctx);
        step.take = text(s, "take", sctx);
        step.skip = text(s, "skip", sctx);
        step.stage = text(s, "stage", sctx);
        if (const Json *hard = optList(s, "hard", sctx)) {
          for (const auto &h : *hard) {
            requireObject(h, sctx + ".hard");
            RouteHard rh;
            rh.symptom = requiredText(h, "symptom", sctx + ".hard");
            rh.why = text(h, "why", sctx + ".hard");
            rh.where = text(h, "where", sctx + ".hard");
            step.hard.push_back(std::move(rh));
          }
        }
        plan.steps.push_back(std::move(step));
      }
      out.push_back(std::move(plan));
    }
    return out;
  } catch (const std::exception &e) {
    return malformed("routes.json", e);
  }
}

}  // namespace content
