#pragma once
// The lab-3 side panel: the stand's header, the settings and readouts of the I2C bus,
// the display or the ADC, and the course links, drawn from the Qt-free rows. Widgets
// stay while the rows keep their shape and take the new values on every refresh; every
// control goes through the frame's one set path.
#include <QFrame>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "l10n/l10n.h"
#include "lab/lab3_adc.h"
#include "sandbox/panels/lab3_panel.h"
#include "ui/sandbox/sandbox_links.h"

class QVBoxLayout;

namespace sandbox {
class SandboxSession;
}

namespace sandbox_lab3 {

class Lab3Panel : public QFrame {
 public:
  Lab3Panel(sandbox::SandboxSession &session, Lang lang, std::function<void()> benchChanged,
            ui::sb::SectionLinkFn sectionLink, QWidget *parent = nullptr);
  void refresh();
  // Runs one setting through the frame's set path, then tells the screen.
  void set(const std::string &path, const std::string &value);

  const std::vector<Row> &rows() const { return rows_; }
  // The widget drawn for row i (for tests), or null.
  QWidget *rowWidget(size_t i) const { return i < widgets_.size() ? widgets_[i] : nullptr; }
  const sandbox::AdcSectionData &adcData() const { return *data_; }

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  void build(std::vector<std::string> keys);
  void update(size_t i);
  QWidget *make(size_t i);
  QColor roleColour(const Row &r) const;

  sandbox::SandboxSession &s_;
  Lang lang_;
  std::function<void()> benchChanged_;
  ui::sb::SectionLinkFn link_;
  std::vector<Row> rows_;
  std::vector<QWidget *> widgets_;
  std::vector<std::function<void(const Row &)>> updaters_;
  std::vector<std::string> keys_;
  QVBoxLayout *body_ = nullptr;
  std::shared_ptr<sandbox::AdcSectionData> data_ = std::make_shared<sandbox::AdcSectionData>();
};

}  // namespace sandbox_lab3
