// The scrolling aids on real widgets: strip arrows, the wheel hand-over and autoscroll.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "../ui/qt_main.h"
#include "ui/reading/bits.h"
#include "ui/reading/scroll_aids.h"

using namespace reading;

namespace {

QWidget *block(int w, int h) {
  auto *b = new QWidget;
  b->setFixedSize(w, h);
  return b;
}

bool wheel(QWidget *to, QPoint angle) {
  QWheelEvent e(QPointF(10, 10), to->mapToGlobal(QPointF(10, 10)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  e.setAccepted(true);
  QApplication::sendEvent(to, &e);
  return e.isAccepted();
}

void mouse(QWidget *to, QEvent::Type type, Qt::MouseButton button, QPoint local) {
  QMouseEvent e(type, QPointF(local), to->mapToGlobal(QPointF(local)), button,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
  QApplication::sendEvent(to, &e);
}

}  // namespace

TEST(EdgeScrollWidget, ArrowsFollowTheStripAndClamp) {
  testApp();
  instantMotion() = true;
  EdgeScroll fits(block(200, 30));
  fits.resize(500, 40);
  fits.show();
  QApplication::processEvents();
  fits.update();
  EXPECT_EQ(fits.flags(), (EdgeFlags{false, false}));

  EdgeScroll strip(block(450, 30));
  strip.resize(300, 40);
  strip.show();
  QApplication::processEvents();
  strip.update();
  QScrollBar *bar = strip.area()->horizontalScrollBar();
  const int max = bar->maximum();
  ASSERT_GT(max, 100);
  EXPECT_EQ(strip.flags(), (EdgeFlags{false, true}));
  bar->setValue(2);
  strip.update();
  EXPECT_EQ(strip.flags(), (EdgeFlags{true, true}));
  bar->setValue(max - 1);
  strip.update();
  EXPECT_EQ(strip.flags(), (EdgeFlags{true, false}));
  // The arrow step stops at the end rather than going a whole strip further.
  bar->setValue(0);
  strip.step(1);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), max);
}

TEST(EdgeScrollWidget, WheelMovesTheStripUntilItsEnd) {
  testApp();
  EdgeScroll strip(block(900, 30));
  strip.resize(300, 40);
  strip.show();
  QApplication::processEvents();
  QScrollBar *bar = strip.area()->horizontalScrollBar();
  QWidget *view = strip.area()->viewport();
  EXPECT_TRUE(wheel(view, {0, -120}));  // down: the strip moves right
  EXPECT_EQ(bar->value(), 120);
  EXPECT_FALSE(wheel(view, {40, -120}));  // a tilted wheel is left to the views around
  EXPECT_EQ(bar->value(), 120);
  bar->setValue(bar->maximum());
  EXPECT_FALSE(wheel(view, {0, -120}));  // at the end the enclosing list takes it
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(MiddleClickScrollWidget, LatchDragAndStop) {
  testApp();
  QScrollArea area;
  area.setWidget(block(200, 5000));
  area.resize(300, 400);
  area.show();
  QApplication::processEvents();
  MiddleClickScroll aid(&area);
  QWidget *view = area.viewport();
  QScrollBar *bar = area.verticalScrollBar();

  // Left and right presses while idle do nothing.
  mouse(view, QEvent::MouseButtonPress, Qt::LeftButton, {50, 50});
  mouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, {50, 50});
  EXPECT_FALSE(aid.active());

  // Click and release in place: the mark stays; any next click ends it.
  mouse(view, QEvent::MouseButtonPress, Qt::MiddleButton, {50, 50});
  mouse(view, QEvent::MouseButtonRelease, Qt::MiddleButton, {50, 50});
  EXPECT_TRUE(aid.active());
  EXPECT_TRUE(aid.latched());
  mouse(view, QEvent::MouseButtonPress, Qt::LeftButton, {60, 60});
  EXPECT_FALSE(aid.active());

  // Press, hold 100 below: (100 − 8) × 14 pixels a second once frames run.
  mouse(view, QEvent::MouseButtonPress, Qt::MiddleButton, {50, 50});
  aid.setCursor(view->mapToGlobal(QPoint(50, 150)));
  aid.tick(1'000'000);
  EXPECT_EQ(bar->value(), 0);
  aid.tick(1'250'000);
  EXPECT_EQ(bar->value(), 322);  // 1,288 px/s for 0.25 s
  // 8 pixels from the origin: still.
  aid.setCursor(view->mapToGlobal(QPoint(50, 58)));
  aid.tick(1'500'000);
  EXPECT_EQ(bar->value(), 322);
  mouse(view, QEvent::MouseButtonRelease, Qt::MiddleButton, {50, 150});
  EXPECT_FALSE(aid.active());
  // At the end of the list nothing overshoots.
  bar->setValue(bar->maximum());
  mouse(view, QEvent::MouseButtonPress, Qt::MiddleButton, {50, 50});
  aid.setCursor(view->mapToGlobal(QPoint(50, 300)));
  aid.tick(1'000'000);
  aid.tick(2'000'000);
  EXPECT_EQ(bar->value(), bar->maximum());
  aid.stop();
}
