#pragma once
// The one way of opening an outside address: the system browser. The program never
// fetches anything itself.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "l10n/l10n.h"

namespace kit {
class SnackBarHost;
}

namespace ui::links {

// The launch modes, tried in this order.
enum class LaunchMode { externalApplication, platformDefault, inAppBrowserView, inAppWebView };
const char *modeName(LaunchMode mode);

// Opens addresses. launch answers whether the address opened, or throws with a reason.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual bool launch(const std::string &url, LaunchMode mode) = 0;
};

// The system's launcher: the desktop's browser for the external and default modes; the
// desktop has no in-app browser, so the other two answer false.
class SystemLauncher : public UrlLauncher {
 public:
  bool launch(const std::string &url, LaunchMode mode) override;
};

// Replaces the launcher (tests); null restores the system's.
void setLauncher(std::shared_ptr<UrlLauncher> launcher);
UrlLauncher &launcher();

// None when the address opened; else why every mode failed, e.g.
// "externalApplication: false; platformDefault: false; ...".
std::optional<std::string> openUrlWhy(const std::string &url);

// The reasons of openUrlWhy as a person reads them: no browser found, a malformed address,
// or the system's own first reason.
std::string humanReason(const std::string &why, const L10n &t);

// A maker's-site address: when it cannot be opened it goes to the clipboard and host shows
// prefix, the address, a line feed and the reason (humanReason) for 12 seconds.
inline constexpr int kLinkNoticeMs = 12000;
void openSiteUrl(kit::SnackBarHost *host, const std::string &url, const std::string &prefix);

// The section's source archive on the maker's site.
std::string srcZipUrl(std::string_view sectionId);

struct RemarkRequest {
  std::string source;  // a section id, "sandbox", "calc" or "home"
  std::string where;   // the place, as the caller describes it
  std::string quote;   // selected text; may be empty
  std::optional<std::string> figure;
};

// Form encoding of one query component: UTF-8, unreserved characters kept, a space as
// "+", everything else percent-encoded.
std::string formEncode(std::string_view s);
// At most this many UTF-16 units of the quote are sent.
inline constexpr size_t kQuoteUnits = 300;
// The feedback page's address on the site root.
std::string remarkUrl(const RemarkRequest &req);
// Opens the feedback page; when no browser opens and context is still there, says so.
void openRemark(QWidget *context, const L10n &t, const RemarkRequest &req);

}  // namespace ui::links
