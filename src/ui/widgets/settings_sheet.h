#pragma once
// The settings sheet: language, side-by-side reading, theme, text size and the mascot,
// the about block, the privacy note and three links. It keeps no state of its own: every
// value it shows is read from the root state and the manifest when it refreshes.
#include <QPointer>
#include <QWidget>
#include <string>

namespace content {
class Repository;
}
namespace kit {
class BottomSheet;
class SegmentedButton;
class SwitchRow;
class ValueSlider;
class Pill;
}  // namespace kit
class QBoxLayout;
class QLabel;

namespace ui::widgets {

// A row of the about block: the label at the left, the value at the right.
class AboutRow : public QWidget {
  Q_OBJECT
 public:
  AboutRow(QWidget *parent = nullptr);
  void set(const QString &label, const QString &value);
  QString labelText() const;
  QString valueText() const;

 private:
  QLabel *label_, *value_;
};

class SettingsSheet : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsSheet(content::Repository &repo, QWidget *parent = nullptr);
  void refresh();
  void refreshMascot();
  // The sheet's text-size label, e.g. "Text size  ×1.00".
  QString textSizeLabel() const;
  // Closes the sheet, then opens url; a failure is reported on the window's snack bars.
  void openLink(const std::string &url, const std::string &prefix);
  void openLicences();

  kit::SegmentedButton *langChoice() const { return lang_; }
  kit::SegmentedButton *themeChoice() const { return theme_; }
  kit::SwitchRow *parallelRow() const { return parallel_; }
  kit::ValueSlider *scaleSlider() const { return scale_; }
  kit::SwitchRow *mascotRow() const { return mascot_; }
  kit::SegmentedButton *cornerChoice() const { return corner_; }
  kit::SegmentedButton *sizeChoice() const { return size_; }
  AboutRow *aboutRow(int i) const { return about_[i]; }
  QLabel *langNote() const { return langNote_; }

 protected:
  void showEvent(QShowEvent *e) override;

 private:
  // The centred column of the links.
  static constexpr int kLinksWidth = 320;
  void saved(bool ok);
  // Side by side while both labels fit their halves, else one above the other.
  void fitLinks();
  content::Repository &repo_;
  QLabel *appearance_, *langLabel_, *langNote_, *themeLabel_, *aboutHead_, *privacyHead_, *privacy_;
  QLabel *mascotSizeLabel_;
  kit::SegmentedButton *lang_, *theme_, *corner_, *size_;
  kit::SwitchRow *parallel_, *mascot_;
  kit::ValueSlider *scale_;
  AboutRow *about_[3];
  kit::Pill *rate_, *licences_, *maker_;
  QBoxLayout *linksRow_;
  QWidget *mascotExtra_;
};

// Opens the sheet over context's navigator; returns at once.
kit::BottomSheet *showSettingsSheet(QWidget *context, content::Repository &repo);

}  // namespace ui::widgets
