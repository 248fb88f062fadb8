#pragma once
// Reads text assets from the asset folder (data/assets beside the program).
// Names that come from content data (a section's file, a figure path) are resolved
// inside that folder only: an absolute name or one with a ".." step is refused.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "content/result.h"

namespace content {

class AssetReader {
 public:
  explicit AssetReader(std::string root);
  const std::string &root() const { return root_; }

  // The full path of a relative asset name, or none when the name would leave the
  // folder (absolute, a drive or a "..", an empty step, a NUL byte).
  std::optional<std::string> resolve(std::string_view name) const;
  // The whole file as bytes; a missing file gives ErrorKind::missing.
  Result<std::string> read(std::string_view name) const;

 private:
  std::string root_;
};

// Told the name of every asset read, in order (none by default): lets a test see what
// start-up reads and when.
void setAssetReadObserver(std::function<void(std::string_view)> observer);

// True when a relative asset name stays inside the asset folder.
bool safeAssetName(std::string_view name);

}  // namespace content
