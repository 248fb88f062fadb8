#pragma once
// Addresses and labels that belong to this build rather than to the interface
// texts: the maker's site and the pages the settings sheet and the PDF menu open.
// Neutral placeholders until the real site exists; change them here only.
#include <string_view>

namespace app_config {

// The maker's site: an https address ending in "/". Feedback pages and section
// source archives are built on it.
inline constexpr std::string_view siteRoot = "https://voltaria.example/";
// The host name of siteRoot, as the privacy note shows it.
inline constexpr std::string_view siteHost = "voltaria.example";

// The course as one PDF document, and its register maps as another.
inline constexpr std::string_view pdfMainUrl = "https://voltaria.example/pdf/voltaria-handbook.pdf";
inline constexpr std::string_view pdfRegsUrl = "https://voltaria.example/pdf/voltaria-register-maps.pdf";

// The app's store page ("Rate" in the settings sheet).
inline constexpr std::string_view storeUrl = "https://voltaria.example/store/";

// The maker's other page: its address, the Material icon name and the label.
inline constexpr std::string_view makerPageUrl = "https://voltaria.example/projects/";
inline constexpr std::string_view makerPageIcon = "apps";
inline constexpr std::string_view makerPageRu = "Другие проекты";
inline constexpr std::string_view makerPageEn = "More projects";

namespace detail {
constexpr bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}
}  // namespace detail

static_assert(detail::startsWith(siteRoot, "https://") && siteRoot.back() == '/');
static_assert(siteRoot.substr(8, siteRoot.size() - 9) == siteHost, "siteHost must be the host of siteRoot");
static_assert(detail::startsWith(pdfMainUrl, siteRoot) && detail::startsWith(pdfRegsUrl, siteRoot),
              "the PDF documents live on the maker's site");

}  // namespace app_config
