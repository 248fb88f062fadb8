#include "base/prefs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace base {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The store writes an object of scalars and lists of strings: two levels of nesting.
constexpr int kMaxDepth = 2;

// Whether the JSON text nests its arrays and objects deeper than `limit`; strings are
// skipped, so brackets inside them do not count.
bool nestsDeeper(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// Valid UTF-8 as the JSON writer accepts it; each malformed byte becomes U+FFFD.
std::string validUtf8(std::string_view s) {
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(s);
  const std::string quoted = json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
  return json::parse(quoted).get<std::string>();
}

}  // namespace

const json *JsonPrefStore::find(std::string_view key) const {
  if (!open_) return nullptr;
  auto it = data_.find(validUtf8(key));
  return it == data_.end() ? nullptr : &*it;
}

bool JsonPrefStore::contains(std::string_view key) const { return find(key) != nullptr; }

std::optional<std::string> JsonPrefStore::getString(std::string_view key) const {
  const json *v = find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<int64_t> JsonPrefStore::getInt(std::string_view key) const {
  const json *v = find(key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<int64_t>();
}

std::optional<double> JsonPrefStore::getDouble(std::string_view key) const {
  const json *v = find(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<bool> JsonPrefStore::getBool(std::string_view key) const {
  const json *v = find(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::vector<std::string>> JsonPrefStore::getStringList(std::string_view key) const {
  const json *v = find(key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto &e : *v) {
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

bool JsonPrefStore::put(std::string_view key, json v) {
  if (!open_) return false;
  const std::string k = validUtf8(key);
  auto it = data_.find(k);
  std::optional<json> before;
  if (it != data_.end()) before = *it;
  data_[k] = std::move(v);
  if (persist()) return true;
  // Memory keeps what the file holds.
  if (before) data_[k] = std::move(*before);
  else data_.erase(k);
  return false;
}

bool JsonPrefStore::setString(std::string_view key, std::string_view value) { return put(key, validUtf8(value)); }
bool JsonPrefStore::setInt(std::string_view key, int64_t value) { return put(key, value); }
bool JsonPrefStore::setDouble(std::string_view key, double value) { return put(key, value); }
bool JsonPrefStore::setBool(std::string_view key, bool value) { return put(key, value); }
bool JsonPrefStore::setStringList(std::string_view key, const std::vector<std::string> &value) {
  json list = json::array();
  for (const std::string &v : value) list.push_back(validUtf8(v));
  return put(key, std::move(list));
}

bool JsonPrefStore::remove(std::string_view key) {
  if (!open_) return false;
  const std::string k = validUtf8(key);
  auto it = data_.find(k);
  if (it == data_.end()) return persist();
  json before = std::move(*it);
  data_.erase(it);
  if (persist()) return true;
  data_[k] = std::move(before);
  return false;
}

std::vector<std::string> JsonPrefStore::keys() const {
  std::vector<std::string> out;
  if (!open_) return out;
  for (auto it = data_.begin(); it != data_.end(); ++it) out.push_back(it.key());
  return out;
}

FilePrefStore::FilePrefStore(std::string path) : path_(std::move(path)) {}

std::string FilePrefStore::defaultPath() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path dir;
  if (xdg && *xdg) {
    dir = xdg;
  } else {
    const char *home = std::getenv("HOME");
    dir = fs::path(home && *home ? home : ".") / ".config";
  }
  return (dir / "voltaria" / "prefs.json").string();
}

bool FilePrefStore::open() {
  std::error_code ec;
  fs::path p(path_);
  if (p.has_parent_path()) {
    fs::create_directories(p.parent_path(), ec);
    if (ec) return false;
  }
  // A temporary file left by a write that never finished.
  fs::remove(fs::path(path_ + ".tmp"), ec);
  data_ = json::object();
  const fs::file_status st = fs::status(p, ec);
  if (fs::exists(st)) {
    if (!fs::is_regular_file(st)) return false;
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    in.close();
    json parsed = nestsDeeper(text, kMaxDepth) ? json(nullptr) : json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
      if (!moveAside()) return false;
    } else {
      data_ = std::move(parsed);
    }
  }
  open_ = true;
  return true;
}

bool FilePrefStore::moveAside() {
  // Every bad file is kept: an earlier one is never overwritten.
  for (int n = 1; n <= kMaxBadFiles; ++n) {
    const fs::path bad(path_ + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n)));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(bad, ec))) continue;
    fs::rename(fs::path(path_), bad, ec);
    return !ec;
  }
  return false;
}

bool FilePrefStore::persist() {
  std::string tmp = path_ + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // Every string went in as valid UTF-8; replacing keeps one bad value from ever
    // blocking the writes after it.
    out << data_.dump(1, ' ', false, json::error_handler_t::replace);
    out.flush();
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(tmp, ignored);  // a full disk leaves the old file as it was
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, path_, ec);
  if (!ec) return true;
  fs::remove(tmp, ec);
  return false;
}

}  // namespace base
