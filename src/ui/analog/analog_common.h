#pragma once
// The Qt half of what the analog benches' panels and pictures share: channel colours,
// the probe-mark drawer and the fonts of the pictures.
#include <QColor>
#include <QFont>
#include <map>
#include <vector>

#include "sandbox/analog_common.h"

class QPainter;

namespace sandbox_analog {

QColor channelQColor(int channel);
QColor channelLabelQColor(int channel, bool dark);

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

// CH1 and CH2 at the nodes the picture drew, in the painter's current units.
void drawProbeMarks(QPainter &p, const std::map<int, Pt> &spots, const std::vector<int> &probes,
                    const MarkStyle &style = {});

}  // namespace sandbox_analog
