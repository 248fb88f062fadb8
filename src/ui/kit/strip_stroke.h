#pragma once
// A long busy line (a logic trace, a plot of noisy samples) stroked wider than a pixel is
// dear to rasterize in one piece: the rasterizer's cost grows faster than the outline. Cut
// into narrow vertical strips, each strip clipped to itself and stroked from the stretch of
// the line that reaches it plus a margin past its edges, the same pixels come out at a
// fraction of the cost: inside a strip every edge of the outline that lands there, joins
// and all, is the one the whole line has, and the cut ends' caps lie outside it.
#include <QPolygonF>
#include <vector>

class QPainter;

namespace kit {

// Strokes the runs with the painter's pen, as one path of one subpath per run would be.
// Every run's x must never decrease; where that or anything else the strips rely on does
// not hold (a device other than the raster engine's, a dashed, cosmetic or hairline pen, miter
// joins, a rotating or fractional transform, a short line), the path is stroked in one call.
void strokeRuns(QPainter &p, const std::vector<QPolygonF> &runs);

// The strips' width in device pixels; 0 strokes every line in one call (tests compare).
extern int stripWidth;

}  // namespace kit
