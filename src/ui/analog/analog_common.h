#pragma once
// The Qt half of what the analog benches' panels and pictures share: channel colours,
// the probe-mark drawer and the fonts of the pictures.
#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sandbox/panels/analog_common.h"

class QLabel;
class QPainter;
class QWidget;

namespace sandbox_analog {

QColor channelQColor(int channel);
QColor channelLabelQColor(int channel, bool dark);

// The smallest text a picture shows on the screen, in pixels.
inline constexpr double kMinPictureTextPx = 9;

// While one lives, pictureFont knows the painter's scale and keeps text at
// kMinPictureTextPx on the screen or more.
class PictureScale {
 public:
  explicit PictureScale(double k);
  ~PictureScale();
  PictureScale(const PictureScale &) = delete;
  PictureScale &operator=(const PictureScale &) = delete;

 private:
  double prev_;
};

// A picture's font in its own units (design units or pixels), not scaled by the theme.
QFont pictureFont(double size, int weight = QFont::Normal, bool mono = false);

// The marks' geometry; each picture's own defaults are the analog stand's.
struct MarkStyle {
  double ring = 6.5, ringWidth = 2.4;
  double tagW = 28, tagH = 13, tagRadius = 3;
  double tagDx = -4, tagDy = -24, sameShift = 30;
  double leaderWidth = 1.4, leaderFrom = 7, leaderTo = 6;
  double textSize = 8;
};

// CH1 and CH2 at the nodes the picture drew, in the painter's current units. Without
// `tagTexts` the tags' texts are left out (their colour, font and box still drawn): for
// recording what a picture shows.
void drawProbeMarks(QPainter &p, const std::map<int, Pt> &spots, const std::vector<int> &probes,
                    const MarkStyle &style = {}, bool tagTexts = true);

// What a picture drew at its last showing, as its painter's recorded commands: a picture
// whose frames draw the same is not painted again. Colours, fonts and texts are in the
// record, so a theme, language or text-scale change shows as a change; a new size is one.
class ShownPicture {
 public:
  // Records `paint` at `size` and tells whether it differs from the last record. What
  // `paint` writes to its string counts as part of the record.
  bool changed(QSize size, const std::function<void(QPainter &, std::string &)> &paint);

 private:
  std::string last_;
  QSize size_;
  bool known_ = false;
};

// --- The panels' pieces ---
// The secondary text colour: on-surface-variant, or on-surface where the theme has none.
QColor secondaryText();
// A wrapping label of plain text: a "<" in it is shown, never read as markup.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color);
// A readout line: "label: " in the secondary colour, the value bold and monospaced in
// `value`, and the note after two blanks; every text escaped.
QString readoutHtml(const std::string &label, const std::string &value, const std::string &note,
                    const QColor &valueColour);
// The text with every digit a zero: a monospaced value of the same shape, which lays out
// to the same size.
std::string digitsAsZeros(std::string s);
// A labelled row: the label in a column `labelWidth` wide, the control filling the rest.
QWidget *labelledRow(QLabel *label, int labelWidth, QWidget *control);
// Compact choice chips in a wrapping row without check marks, the chosen one filled with
// `colour` at 0.25. Every tap, on the chosen chip too, calls onPick with the chip's index.
QWidget *choiceChips(const std::vector<std::string> &items, int current, const QColor &colour,
                     std::function<void(int)> onPick);
void setChipChoice(QWidget *chips, int chosen);

}  // namespace sandbox_analog
