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

const json *JsonPrefStore::find(std::string_view key) const {
  if (!open_) return nullptr;
  auto it = data_.find(std::string(key));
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
  data_[std::string(key)] = std::move(v);
  return persist();
}

bool JsonPrefStore::setString(std::string_view key, std::string_view value) { return put(key, std::string(value)); }
bool JsonPrefStore::setInt(std::string_view key, int64_t value) { return put(key, value); }
bool JsonPrefStore::setDouble(std::string_view key, double value) { return put(key, value); }
bool JsonPrefStore::setBool(std::string_view key, bool value) { return put(key, value); }
bool JsonPrefStore::setStringList(std::string_view key, const std::vector<std::string> &value) { return put(key, value); }

bool JsonPrefStore::remove(std::string_view key) {
  if (!open_) return false;
  data_.erase(std::string(key));
  return persist();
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
  data_ = json::object();
  if (fs::exists(p, ec)) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    json parsed = json::parse(ss.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
      in.close();
      fs::rename(p, fs::path(path_ + ".bad"), ec);
      if (ec) return false;
    } else {
      data_ = std::move(parsed);
    }
  }
  open_ = true;
  return true;
}

bool FilePrefStore::persist() {
  std::string tmp = path_ + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << data_.dump(1);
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
