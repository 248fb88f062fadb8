#pragma once
// The settings a practicum corpus program carries in its first "// args:" line
// (`--set key=value` words), as its check is run with them.
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

inline std::vector<std::pair<std::string, std::string>> corpusSets(const std::string &code) {
  std::vector<std::pair<std::string, std::string>> sets;
  static const std::regex args(R"(^// args:(.*)$)", std::regex::multiline);
  std::smatch m;
  const std::string head = code.substr(0, 4000);
  if (std::regex_search(head, m, args)) {
    std::istringstream words(m[1].str());
    std::string w;
    while (words >> w)
      if (w != "--set" && w.find('=') != std::string::npos) sets.emplace_back(w.substr(0, w.find('=')), w.substr(w.find('=') + 1));
  }
  return sets;
}
