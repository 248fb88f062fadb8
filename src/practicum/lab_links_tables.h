#pragma once
// The hand-written link tables: sections to examples, and lab examples to sections.
#include <string>
#include <vector>

namespace practicum {

struct Row {
  std::string key;  // a reference key, or an example id in the lab tables
  std::vector<std::string> values;
};

const std::vector<Row> &sectionRows();
const std::vector<Row> &lab3Rows();
const std::vector<Row> &lab457Rows();
const std::vector<Row> &lab6Rows();

}  // namespace practicum
