#pragma once
// Strict JSON field readers shared by the content parsers (internal). A wrong type
// throws BadData, which each parser turns into an Error at its boundary. A null
// value counts as missing.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/result.h"

namespace content::detail {

using Json = nlohmann::ordered_json;

struct BadData : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline const Json *field(const Json &obj, std::string_view key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

inline std::string where(std::string_view ctx, std::string_view key) {
  return std::string(ctx) + "." + std::string(key);
}

inline std::optional<std::string> optText(const Json &obj, std::string_view key, std::string_view ctx) {
  const Json *v = field(obj, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw BadData(where(ctx, key) + ": expected a text");
  return v->get<std::string>();
}

inline std::string text(const Json &obj, std::string_view key, std::string_view ctx, std::string_view def = {}) {
  auto v = optText(obj, key, ctx);
  return v ? *v : std::string(def);
}

inline std::string requiredText(const Json &obj, std::string_view key, std::string_view ctx) {
  auto v = optText(obj, key, ctx);
  if (!v) throw BadData(where(ctx, key) + ": required text missing");
  return *v;
}

inline std::optional<int64_t> optInt(const Json &obj, std::string_view key, std::string_view ctx) {
  const Json *v = field(obj, key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) throw BadData(where(ctx, key) + ": integer too large");
    return static_cast<int64_t>(u);
  }
  if (!v->is_number_integer()) throw BadData(where(ctx, key) + ": expected an integer");
  return v->get<int64_t>();
}

inline int64_t integer(const Json &obj, std::string_view key, std::string_view ctx, int64_t def = 0) {
  return optInt(obj, key, ctx).value_or(def);
}

inline const Json *optList(const Json &obj, std::string_view key, std::string_view ctx) {
  const Json *v = field(obj, key);
  if (v && !v->is_array()) throw BadData(where(ctx, key) + ": expected a list");
  return v;
}

inline std::vector<std::string> textList(const Json &obj, std::string_view key, std::string_view ctx) {
  std::vector<std::string> out;
  const Json *v = optList(obj, key, ctx);
  if (!v) return out;
  for (const auto &e : *v) {
    if (!e.is_string()) throw BadData(where(ctx, key) + ": expected texts in the list");
    out.push_back(e.get<std::string>());
  }
  return out;
}

inline void requireObject(const Json &v, std::string_view ctx) {
  if (!v.is_object()) throw BadData(std::string(ctx) + ": expected an object");
}

// Parses JSON text keeping key order; not JSON gives an Error.
inline Result<Json> parseJson(std::string_view textIn, std::string_view what) {
  Json j = Json::parse(textIn, nullptr, false);
  if (j.is_discarded()) return Error{ErrorKind::malformed, std::string(what) + ": not JSON"};
  return j;
}

inline Error malformed(std::string_view what, const std::exception &e) {
  return Error{ErrorKind::malformed, std::string(what) + ": " + e.what()};
}

}  // namespace content::detail
