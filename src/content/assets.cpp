#include "content/assets.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace content {

namespace fs = std::filesystem;

AssetReader::AssetReader(std::string root) : root_(std::move(root)) {}

bool safeAssetName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  if (name.front() == '/' || name.front() == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  size_t i = 0;
  while (i <= name.size()) {
    size_t j = name.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = name.size();
    std::string_view step = name.substr(i, j - i);
    if (step.empty() || step == "..") return false;
    i = j + 1;
  }
  return true;
}

std::optional<std::string> AssetReader::resolve(std::string_view name) const {
  if (!safeAssetName(name)) return std::nullopt;
  return (fs::path(root_) / fs::path(std::string(name))).string();
}

namespace {
std::function<void(std::string_view)> &readObserver() {
  static std::function<void(std::string_view)> o;
  return o;
}
}  // namespace

void setAssetReadObserver(std::function<void(std::string_view)> observer) { readObserver() = std::move(observer); }

Result<std::string> AssetReader::read(std::string_view name) const {
  if (readObserver()) readObserver()(name);
  auto path = resolve(name);
  if (!path) return Error{ErrorKind::refused, "asset name leaves the asset folder: " + std::string(name)};
  std::error_code ec;
  auto st = fs::status(*path, ec);
  if (ec || !fs::exists(st)) return Error{ErrorKind::missing, "asset missing: " + std::string(name)};
  if (!fs::is_regular_file(st)) return Error{ErrorKind::io, "asset is not a file: " + std::string(name)};
  std::ifstream in(*path, std::ios::binary);
  if (!in) return Error{ErrorKind::io, "asset cannot be read: " + std::string(name)};
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return Error{ErrorKind::io, "asset cannot be read: " + std::string(name)};
  return ss.str();
}

}  // namespace content
