#pragma once
// The lab-5 sections in the lab 4..7 panel: the rows of the Qt-free sections, with the
// LED values and the LCD's lines as monospace text. A row's widgets live while its shape
// stays; every refresh updates them from the models.
#include <QColor>
#include <functional>
#include <string>
#include <vector>

#include "sandbox/panels/lab4_panel.h"
#include "ui/lab/lab4_panel.h"

namespace sandbox_lab5 {

class Lab5Section : public sandbox_lab4::Lab4Section {
 public:
  Lab5Section(sandbox_lab4::Lab4Panel &panel, const QColor &accent);
  void refresh() override;
  // What the section shows now (tests).
  const std::vector<sandbox_lab4::Row> &rows() const { return rows_; }

 private:
  QWidget *rowWidget(size_t i);
  QColor roleColor(sandbox::Role role) const;

  sandbox_lab4::Lab4Panel &panel_;
  QColor accent_;
  std::vector<sandbox_lab4::Row> rows_;
  std::vector<std::string> keys_;  // each shown row's shape
  std::vector<QWidget *> widgets_;
  std::vector<std::function<void(const sandbox_lab4::Row &)>> updaters_;
};

}  // namespace sandbox_lab5
