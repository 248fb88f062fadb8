/*
 * Opens web addresses through a replaceable launcher and builds the site's download and remark
 * addresses. An address is parsed strictly, then offered to the launcher in one mode after another
 * until one accepts it. If none does, the collected reasons travel back as one string, which is
 * later cut apart again to word a notice for the user. That string's layout is therefore shared
 * between the function that writes it and the one that reads it. The launcher is process-wide
 * state, created on first use.
 */
#include "ui/services/links.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <exception>

#include "base/utf.h"
#include "l10n/config.h"
#include "ui/app/app_state.h"
#include "ui/kit/snack_bar.h"

namespace ui::links {
namespace {

std::shared_ptr<UrlLauncher> &current() {
  static std::shared_ptr<UrlLauncher> l = std::make_shared<SystemLauncher>();
  return l;
}

// Without a newline, find gives npos and substr returns the whole text.
std::string firstLine(const std::string &s) { return s.substr(0, s.find('\n')); }

}  // namespace

const char *modeName(LaunchMode mode) {
  switch (mode) {
    case LaunchMode::externalApplication: return "externalApplication";
    case LaunchMode::platformDefault: return "platformDefault";
    case LaunchMode::inAppBrowserView: return "inAppBrowserView";
    case LaunchMode::inAppWebView: return "inAppWebView";
  }
  return "";
}

bool SystemLauncher::launch(const std::string &url, LaunchMode mode) {
  // Refusing the in-app modes here makes openUrlWhy record "false" for them.
  if (mode == LaunchMode::inAppBrowserView || mode == LaunchMode::inAppWebView) return false;
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

// A null pointer puts the system launcher back, so launcher() can dereference without a check.
void setLauncher(std::shared_ptr<UrlLauncher> l) {
  current() = l ? std::move(l) : std::make_shared<SystemLauncher>();
}

UrlLauncher &launcher() { return *current(); }

// Returns nullopt on success, otherwise the reasons as "mode: why" joined by "; ". humanReason
// searches for exactly these separators and the "invalid address:" prefix, so change them
// together.
std::optional<std::string> openUrlWhy(const std::string &url) {
  // An address that does not parse fails before any mode is tried.
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (url.empty() || !parsed.isValid() || parsed.scheme().isEmpty())
    return "invalid address: " + firstLine(parsed.errorString().isEmpty() ? url : parsed.errorString().toStdString());
  std::string reasons;
  for (LaunchMode m : {LaunchMode::externalApplication, LaunchMode::platformDefault, LaunchMode::inAppBrowserView,
                       LaunchMode::inAppWebView}) {
    std::string why;
    // An exception counts as a refusal of this mode only, and the loop goes on to the next.
    try {
      if (launcher().launch(url, m)) return std::nullopt;
      why = "false";
    } catch (const std::exception &e) {
      why = firstLine(e.what());
    } catch (...) {
      why = "unknown error";
    }
    if (!reasons.empty()) reasons += "; ";
    reasons += std::string(modeName(m)) + ": " + why;
  }
  return reasons;
}

std::string humanReason(const std::string &why, const L10n &t) {
  if (why.starts_with("invalid address:")) return t.linkBadAddress();
  // The first mode's reason, unless every mode only answered that it could not.
  std::string first;
  for (LaunchMode m : {LaunchMode::externalApplication, LaunchMode::platformDefault}) {
    const std::string key = std::string(modeName(m)) + ": ";
    const size_t at = why.find(key);
    if (at == std::string::npos) continue;
    const size_t from = at + key.size(), to = why.find("; ", from);
    // From "externalApplication: no handler; platformDefault: false" this takes "no handler"; with
    // "false" for both modes, first stays empty and the no-browser text is used.
    const std::string r = why.substr(from, to == std::string::npos ? std::string::npos : to - from);
    if (r != "false") {
      first = r;
      break;
    }
  }
  return first.empty() ? t.linkNoBrowser() : t.linkBrowserFailed() + first;
}

void openSiteUrl(kit::SnackBarHost *host, const std::string &url, const std::string &prefix) {
  // Reads as null if the host is destroyed during the launch; the address still reaches the
  // clipboard, only the notice is dropped.
  QPointer<kit::SnackBarHost> keep(host);
  auto why = openUrlWhy(url);
  if (!why) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(url));
  const L10n t = App::instance() ? App::instance()->t() : L10n();
  if (keep) keep->show(QString::fromStdString(prefix + url + "\n" + humanReason(*why, t)), kLinkNoticeMs);
}

std::string srcZipUrl(std::string_view sectionId) {
  return std::string(app_config::siteRoot) + "src/" + std::string(sectionId) + ".zip";
}

std::string formEncode(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127: the UTF-8 bytes C3 A9
  // become %C3%A9.
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string remarkUrl(const RemarkRequest &req) {
  // Cut on a code-point boundary: half a surrogate pair is not text and cannot be sent.
  std::string quote = base::utf16Length(req.quote) > kQuoteUnits ? base::utf16Prefix(req.quote, kQuoteUnits) : req.quote;
  std::string q = "s=" + formEncode(req.source) + "&remark=1&w=" + formEncode(req.where);
  // An empty quote leaves out its parameter, whereas a figure is sent whenever it is set, even if
  // empty.
  if (!quote.empty()) q += "&q=" + formEncode(quote);
  if (req.figure) q += "&f=" + formEncode(*req.figure);
  return std::string(app_config::siteRoot) + "?" + q;
}

void openRemark(QWidget *context, const L10n &t, const RemarkRequest &req) {
  QPointer<QWidget> ctx(context);
  // Fetched before the launch, so t is not read afterwards.
  const std::string text = t.remarkNoBrowser();
  if (!openUrlWhy(remarkUrl(req))) return;
  if (ctx) kit::SnackBarHost::of(ctx)->show(QString::fromStdString(text));
}

}  // namespace ui::links
