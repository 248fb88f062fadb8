#include "content/hints.h"

#include "content/json_read.h"
#include "content/text.h"

namespace content {

using namespace detail;

std::vector<std::string> Hint::sections() const {
  std::vector<std::string> out;
  auto add = [&](const std::string &l) {
    for (const auto &x : out)
      if (x == l) return;
    out.push_back(l);
  };
  for (const auto &l : g) add(l);
  for (const auto &l : s) add(l);
  return out;
}

Result<Hint> Hint::fromJson(std::string key, const nlohmann::ordered_json &entry) {
  try {
    std::string ctx = "hint " + key;
    requireObject(entry, ctx);
    Hint h;
    h.key = std::move(key);
    h.en = optText(entry, "en", ctx);
    h.tr = optText(entry, "tr", ctx);
    h.d = optText(entry, "d", ctx);
    h.w = optText(entry, "w", ctx);
    h.p = optText(entry, "p", ctx);
    h.dEn = optText(entry, "d_en", ctx);
    h.wEn = optText(entry, "w_en", ctx);
    h.pEn = optText(entry, "p_en", ctx);
    h.g = textList(entry, "g", ctx);
    h.s = textList(entry, "s", ctx);
    return h;
  } catch (const std::exception &e) {
    return malformed("hints.json", e);
  }
}

std::string hintKey(std::string_view span) {
  std::string_view k = trim(span);
  if (k.size() >= 2 && k.substr(k.size() - 2) == "()") k.remove_suffix(2);
  return std::string(k);
}

std::string encodeUriComponent(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isWordByte(c) || c == '-' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string decodeUriComponent(std::string_view s) {
  auto hexv = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexv(s[i + 1]) >= 0 && hexv(s[i + 2]) >= 0) {
      out += static_cast<char>(hexv(s[i + 1]) * 16 + hexv(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

namespace {

void escapeLinkText(std::string &out, std::string_view inner) {
  for (char c : inner) {
    switch (c) {
      case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>': case '#': case '|':
        out += '\\';
        [[fallthrough]];
      default:
        out += c;
    }
  }
}

// One line outside fenced code: every span "(?<![`\[])`([^`\n]+)`(?![`\]])".
void linkLine(std::string &out, std::string_view line, const std::function<bool(std::string_view)> &known) {
  size_t copied = 0, i = 0;
  while (i < line.size()) {
    if (line[i] != '`' || (i > 0 && (line[i - 1] == '`' || line[i - 1] == '['))) {
      ++i;
      continue;
    }
    size_t close = line.find('`', i + 1);
    bool ok = close != std::string_view::npos && close > i + 1 &&
              (close + 1 >= line.size() || (line[close + 1] != '`' && line[close + 1] != ']'));
    if (!ok) {
      ++i;
      continue;
    }
    std::string_view inner = line.substr(i + 1, close - i - 1);
    std::string key = hintKey(inner);
    if (known(key)) {
      out.append(line.substr(copied, i - copied));
      out += '[';
      escapeLinkText(out, inner);
      out += "](hint:";
      out += encodeUriComponent(key);
      out += ')';
      copied = close + 1;
    }
    i = close + 1;
  }
  out.append(line.substr(copied));
}

}  // namespace

std::string linkHints(std::string_view md, const std::function<bool(std::string_view)> &known) {
  std::string out;
  out.reserve(md.size() + md.size() / 8);
  bool inFence = false;
  size_t pos = 0;
  while (true) {
    size_t nl = md.find('\n', pos);
    std::string_view line = md.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    std::string_view lead = trimLeft(line);
    if (lead.substr(0, 3) == "```" || lead.substr(0, 3) == "~~~") {
      inFence = !inFence;
      out.append(line);
    } else if (inFence || line.find('`') == std::string_view::npos) {
      out.append(line);
    } else {
      linkLine(out, line, known);
    }
    if (nl == std::string_view::npos) break;
    out += '\n';
    pos = nl + 1;
  }
  return out;
}

}  // namespace content
