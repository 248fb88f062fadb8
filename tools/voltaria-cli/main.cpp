#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/utf.h"
#include "cli.h"

namespace cli {

std::map<std::string, Command> &registry() {
  static std::map<std::string, Command> r;
  return r;
}

std::string escape(std::string_view t) { return base::escapeLine(t); }

std::string unescape(std::string_view t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c != '\\' || i + 1 >= t.size()) {
      out += c;
      continue;
    }
    char n = t[++i];
    switch (n) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      case '\\': out += '\\'; break;
      case 'x': {
        int v = 0, k = 0;
        while (k < 2 && i + 1 < t.size() && std::isxdigit(static_cast<unsigned char>(t[i + 1]))) {
          char h = t[++i];
          v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
          ++k;
        }
        out += static_cast<char>(v);
        break;
      }
      default: out += '\\'; out += n;
    }
  }
  return out;
}

int usageError(std::string_view msg) {
  std::cerr << "voltaria-cli: " << msg << "\n";
  return usage;
}

std::optional<std::string> readSource(const std::string &path, int &exitCode) {
  // The kind first: opening a FIFO or a device would block or never end.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    exitCode = usageError("cannot read " + path);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    exitCode = usageError("cannot read " + path);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<sandbox::Program> buildSource(const std::string &text, int &exitCode) {
  try {
    return sandbox::compileC(text);
  } catch (const sandbox::SandboxError &e) {
    std::cout << "line " << (e.line < 1 ? 0 : e.line) << ": " << escape(e.ru) << " | " << escape(e.en) << '\n';
    exitCode = rejected;
    return std::nullopt;
  }
}

std::optional<sandbox::Program> buildFile(const std::string &path, int &exitCode) {
  std::optional<std::string> text = readSource(path, exitCode);
  if (!text) return std::nullopt;
  return buildSource(*text, exitCode);
}

}  // namespace cli

int main(int argc, char **argv) {
  std::ios::sync_with_stdio(false);
  auto &reg = cli::registry();
  if (argc < 2 || std::string_view(argv[1]) == "--help") {
    std::cerr << "usage: voltaria-cli <command> [options] [args]\ncommands:\n";
    for (auto &[name, c] : reg) std::cerr << "  " << name << "  " << c.summary << "\n";
    return argc < 2 ? cli::usage : cli::ok;
  }
  auto it = reg.find(argv[1]);
  if (it == reg.end()) return cli::usageError(std::string("unknown command: ") + argv[1]);
  std::vector<std::string> args(argv + 2, argv + argc);
  int rc = it->second.run(args);
  std::cout.flush();
  return rc;
}
