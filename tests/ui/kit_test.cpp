#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QMainWindow>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "qt_main.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/bottom_sheet.h"
#include <QProgressBar>
#include "ui/kit/controls.h"
#include "ui/kit/first_frame.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/kit/keyboard.h"
#include <QPushButton>
#include <QVBoxLayout>
#include "ui/kit/navigator.h"
#include "ui/kit/label_style.h"
#include "ui/kit/snack_bar.h"
#include "ui/kit/strip_stroke.h"
#include "ui/kit/wrap_label.h"
#include "ui/theme/style.h"
#include "ui/theme/theme.h"
#include <QScrollBar>

using namespace kit;

TEST(Kit, NavigatorPushPopReplaceAndResults) {
  testApp();
  Navigator nav;
  auto *home = new QLabel("home");
  nav.push(home);
  EXPECT_FALSE(nav.canPop());
  EXPECT_FALSE(nav.pop());
  std::optional<bool> got;
  bool called = false;
  nav.pushFor<bool>(new QLabel("part"), [&](std::optional<bool> r) {
    called = true;
    got = r;
  });
  EXPECT_EQ(nav.depth(), 2);
  EXPECT_TRUE(nav.pop(true));
  EXPECT_TRUE(called);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(*got);
  EXPECT_EQ(nav.top(), home);
  EXPECT_EQ(nav.currentWidget(), home);

  // A result of another type reads as none; replace gives the old opener none.
  int results = 0;
  nav.pushFor<bool>(new QLabel("a"), [&](std::optional<bool> r) { results += r ? 100 : 1; });
  auto *b = new QLabel("b");
  nav.replace(b);
  EXPECT_EQ(results, 1);
  EXPECT_EQ(nav.depth(), 2);
  EXPECT_EQ(nav.top(), b);
  nav.pop(std::string("x"));
  EXPECT_EQ(nav.depth(), 1);
}

TEST(Kit, SheetClosesBeforeThePageAndRunsOnClosed) {
  testApp();
  QMainWindow w;
  auto *nav = new Navigator;
  w.setCentralWidget(nav);
  w.resize(800, 600);
  nav->push(new QLabel("home"));
  auto *page = new QLabel("page");
  nav->push(page);
  w.show();
  int closed = 0;
  auto *content = new QLabel("sheet");
  content->setMinimumHeight(2000);  // taller than the window
  BottomSheet *sheet = BottomSheet::showModal(page, content, [&] { ++closed; });
  EXPECT_EQ(Navigator::of(content), nav);
  EXPECT_LE(sheet->panelHeight(), static_cast<int>(nav->height() * 0.9));
  EXPECT_TRUE(nav->pop());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(nav->depth(), 2);  // the page under the sheet stays
  // Escape closes a sheet the same way.
  auto *sheet2 = BottomSheet::showModal(page, new QLabel("again"), [&] { ++closed; });
  QTest::keyClick(sheet2, Qt::Key_Escape);
  EXPECT_EQ(closed, 2);
}

TEST(Kit, SnackBarsQueueAndHide) {
  testApp();
  QWidget w;
  w.resize(600, 400);
  SnackBarHost *host = SnackBarHost::of(&w);
  EXPECT_EQ(SnackBarHost::of(&w), host);
  bool acted = false;
  host->show("one", 12000, "Undo", [&] { acted = true; });
  host->show("two", 1000);
  EXPECT_EQ(host->currentText(), "one");
  EXPECT_EQ(host->currentDuration(), 12000);
  EXPECT_EQ(host->queued(), 1);
  auto *action = host->current()->findChild<QPushButton *>("snackAction");
  ASSERT_NE(action, nullptr);
  action->click();
  EXPECT_TRUE(acted);
  EXPECT_EQ(host->currentText(), "two");
  host->hideCurrent();
  EXPECT_EQ(host->current(), nullptr);
}

TEST(Kit, SegmentsChipsSwitchAndSlider) {
  testApp();
  SegmentedButton seg({"A", "B", "C"});
  QSignalSpy spy(&seg, &SegmentedButton::selected);
  seg.setSelected(1);
  EXPECT_EQ(seg.selectedIndex(), 1);
  EXPECT_EQ(spy.count(), 0);  // only the user's choice is reported
  seg.button(2)->click();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 2);

  Chip filter("Таймеры", Chip::Kind::filter);
  filter.click();
  EXPECT_TRUE(filter.isChecked());
  EXPECT_TRUE(filter.text().startsWith("✓"));

  ValueSlider slider(0.7, 1.5, 16);
  slider.setFormatter([](double v) { return QString::number(v, 'f', 2); });
  slider.setValue(1.0);
  EXPECT_EQ(slider.label()->text(), "1.00");
  QSignalSpy vs(&slider, &ValueSlider::valueChanged);
  slider.slider()->setValue(0);
  slider.slider()->setValue(16);
  ASSERT_EQ(vs.count(), 2);
  EXPECT_NEAR(vs.at(0).at(0).toDouble(), 0.7, 1e-12);
  EXPECT_NEAR(vs.at(1).at(0).toDouble(), 1.5, 1e-12);
  slider.slider()->setValue(7);
  EXPECT_NEAR(slider.value(), 1.05, 1e-12);
}

TEST(Kit, FlowLayoutWraps) {
  testApp();
  QWidget w;
  auto *flow = new FlowLayout(&w, 8, 8);
  for (int i = 0; i < 6; ++i) {
    auto *l = new QLabel("x");
    l->setFixedSize(100, 20);
    flow->addWidget(l);
  }
  EXPECT_EQ(flow->heightForWidth(1000), 20);
  EXPECT_EQ(flow->heightForWidth(330), 20 + 8 + 20);  // three a line
  EXPECT_EQ(flow->heightForWidth(100), 6 * 20 + 5 * 8);
  // Centred lines: three of 100 with 8 between use 316 of 330, so the first starts at 7,
  // the second (two items, 208) at 61; a lone item sits in the middle.
  flow->setCentered(true);
  std::unique_ptr<QLayoutItem>(flow->takeAt(5))->widget()->deleteLater();
  flow->setGeometry(QRect(0, 0, 330, 100));
  EXPECT_EQ(flow->itemAt(0)->geometry().x(), 7);
  EXPECT_EQ(flow->itemAt(2)->geometry().x(), 7 + 2 * 108);
  EXPECT_EQ(flow->itemAt(3)->geometry().x(), 61);
  std::unique_ptr<QLayoutItem>(flow->takeAt(4))->widget()->deleteLater();
  flow->setGeometry(QRect(0, 0, 330, 100));
  EXPECT_EQ(flow->itemAt(3)->geometry().x(), 115);
}

TEST(Kit, IconsByName) {
  testApp();
  EXPECT_EQ(iconGlyph("close"), QString(QChar(0xe5cd)));
  EXPECT_EQ(iconGlyph("content_copy"), QString(QChar(0xe14d)));
  EXPECT_TRUE(iconGlyph("no_such_icon_name").isEmpty());
}

namespace {

bool inked(const QImage &img, int x, int y) { return qAlpha(img.pixel(x, y)) > 64; }

int inkedPixels(const QImage &img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += inked(img, x, y);
  return n;
}

}  // namespace

// The font's glyphs are filled; an outlined icon strokes the glyph's outline, so the deep
// inside of a solid glyph (3 px from any edge) stays empty. The copy glyph is line art
// already and is drawn as it is.
TEST(Kit, OutlinedIconsStrokeTheFilledGlyph) {
  testApp();
  for (const char *name : {"content_copy", "picture_as_pdf", "menu_book", "memory"}) {
    ASSERT_FALSE(iconGlyph(name).isEmpty()) << name;
    QImage filled(48, 48, QImage::Format_ARGB32_Premultiplied);
    filled.fill(Qt::transparent);
    {
      QPainter p(&filled);
      p.setFont(iconFont(48));
      p.setPen(Qt::black);
      p.drawText(filled.rect(), Qt::AlignCenter, iconGlyph(name));
    }
    const QImage outlined = outlinedIconPixmap(name, 48, Qt::black).toImage();
    int deep = 0, deepInked = 0;
    for (int y = 3; y < 45; ++y)
      for (int x = 3; x < 45; ++x) {
        bool all = true;
        for (int dy = -3; dy <= 3 && all; ++dy)
          for (int dx = -3; dx <= 3 && all; ++dx) all = inked(filled, x + dx, y + dy);
        if (!all) continue;
        ++deep;
        deepInked += inked(outlined, x, y);
      }
    EXPECT_GT(inkedPixels(outlined), 40) << name;
    if (std::string_view(name) == "content_copy") {
      EXPECT_EQ(deep, 0);
      EXPECT_NEAR(inkedPixels(outlined), inkedPixels(filled), inkedPixels(filled) / 10);
    } else if (deep || std::string_view(name) != "memory") {  // the chip has no part that thick
      EXPECT_GT(deep, 8) << name;
      EXPECT_LT(deepInked, deep / 4) << name << " " << deepInked << " of " << deep;
    }
    // The outline stands where the glyph does.
    const QRectF path = iconPath(name, 48, QRectF(0, 0, 48, 48)).boundingRect();
    EXPECT_GT(path.width(), 20) << name;
    EXPECT_LT(std::abs(path.center().x() - 24), 3) << name;
    EXPECT_LT(std::abs(path.center().y() - 24), 3) << name;
  }
  // The read mark's unread state has the font's own outlined glyph.
  EXPECT_TRUE(QFontMetrics(iconFont(20)).inFontUcs4(iconGlyph("check_circle_outline").at(0).unicode()));
  // The button draws the outline in place of the glyph.
  IconButton b("picture_as_pdf");
  b.setStyleSheet("QToolButton { color: black; background: transparent; border: none; }");
  const QImage filledButton = b.grab().toImage();
  b.setOutlined(true);
  EXPECT_TRUE(b.outlined());
  const QImage outlinedButton = b.grab().toImage();
  EXPECT_GT(inkedPixels(outlinedButton), 20);
  EXPECT_NE(outlinedButton, filledButton);
}

TEST(Kit, ChipGroupsChooseOneOrMany) {
  testApp();
  ChipGroup choice({"F1", "F4", "G0"}, Chip::Kind::choice);
  QSignalSpy spy(&choice, &ChipGroup::changed);
  choice.chip(0)->click();
  choice.chip(2)->click();
  EXPECT_EQ(choice.selected(), std::vector<int>{2});
  EXPECT_EQ(spy.count(), 2);
  ChipGroup filter({"a", "b", "c"}, Chip::Kind::filter);
  filter.chip(0)->click();
  filter.chip(2)->click();
  EXPECT_EQ(filter.selected(), (std::vector<int>{0, 2}));
  filter.chip(0)->click();
  EXPECT_EQ(filter.selected(), std::vector<int>{2});
}

TEST(Kit, AppBarProgressLine) {
  testApp();
  AppBar bar("Title");
  auto *line = bar.findChild<QProgressBar *>("appBarProgress");
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->isVisibleTo(&bar));
  bar.setProgress(0.25);
  EXPECT_TRUE(line->isVisibleTo(&bar));
  EXPECT_EQ(line->value(), 250);
  bar.setProgress(-1);
  EXPECT_EQ(line->maximum(), 0);  // running, length unknown
  bar.setProgress(std::nullopt);
  EXPECT_FALSE(line->isVisibleTo(&bar));
}

// A page's bar rises (tinted) while its content is scrolled under it.
TEST(Kit, AppBarRisesWhileContentScrollsUnder) {
  QApplication &app = testApp();
  const QString savedSheet = app.styleSheet();
  const theme::Theme t = theme::buildTheme(theme::Brightness::light);
  app.setStyleSheet(theme::styleSheetFor(t, 1.0));
  {
    QWidget page;
    BarPage p = barPage(&page);
    auto *tall = new QWidget;
    tall->setMinimumHeight(3000);
    p.scroll->setWidget(tall);
    page.resize(400, 600);
    page.show();
    QApplication::processEvents();
    auto barColour = [&] {
      QImage img(p.bar->size(), QImage::Format_ARGB32);
      p.bar->render(&img);
      return img.pixelColor(p.bar->width() / 2, 2);
    };
    EXPECT_FALSE(p.bar->property("elevated").toBool());
    EXPECT_EQ(barColour(), QColor::fromRgba(t.appBar));
    p.scroll->verticalScrollBar()->setValue(200);
    QApplication::processEvents();
    EXPECT_TRUE(p.bar->property("elevated").toBool());
    EXPECT_EQ(barColour(), QColor::fromRgba(theme::elevatedBar(t)));
    EXPECT_NE(theme::elevatedBar(t), t.appBar);
    p.scroll->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_FALSE(p.bar->property("elevated").toBool());
    EXPECT_EQ(barColour(), QColor::fromRgba(t.appBar));
  }
  app.setStyleSheet(savedSheet);
}

// The first-frame callback waits for the widget's first paint and runs once.
TEST(Kit, AfterFirstFrameRunsOnceAfterThePaint) {
  testApp();
  QWidget w;
  int painted = 0, calls = 0, paintedAtCall = -1;
  PaintCounter counter(&painted);
  w.installEventFilter(&counter);
  afterFirstFrame(&w, [&] {
    ++calls;
    paintedAtCall = painted;
  });
  QApplication::processEvents();
  EXPECT_EQ(calls, 0);  // never shown, never painted
  w.resize(200, 100);
  w.show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_GE(paintedAtCall, 1);
  w.update();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(calls, 1);
}

// The one-line label draws what a selectable label draws, pixel for pixel, in the fonts
// and sizes the screens give it and at the sizes it is laid out at; with a selection the
// label draws it as usual.
TEST(Kit, LineLabelPaintsAsASelectableLabel) {
  testApp();
  const std::vector<QString> texts = {
      QStringLiteral("12.345 s  ·  line 14  ·  running  ·  72 MHz  ·  IRQ 1 024"),
      QStringLiteral("0,000 с  ·  строка 7  ·  ожидание  ·  8 МГц"),
      QStringLiteral("×1 ⏱ µs Ω −1.5"),
      QStringLiteral(""),
  };
  struct Look {
    QFont font;
    QSize extra;  // laid out larger than it asks for
  };
  const std::vector<Look> looks = {{theme::monoFont(12.5, 1.0), {0, 0}},
                                   {theme::monoFont(12.5, 1.3), {0, 0}},
                                   {theme::sansFont(12, 1.0), {20, 7}},
                                   {theme::monoFont(11, 1.0), {3, 4}}};
  for (const Look &look : looks)
    for (const QString &text : texts) {
      SCOPED_TRACE(text.toStdString() + " " + look.font.toString().toStdString());
      QLabel plain;
      LineLabel line;
      for (QLabel *l : {&plain, static_cast<QLabel *>(&line)}) {
        setLabelStyle(l, look.font, 0xFF1B1B1Fu);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setText(text);
        l->resize(l->sizeHint() + look.extra);
      }
      const QImage a = plain.grab().toImage(), b = line.grab().toImage();
      ASSERT_EQ(a.size(), b.size());
      EXPECT_TRUE(a == b);
      int inked = 0;
      for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) inked += qGray(b.pixel(x, y)) < 128;
      EXPECT_EQ(inked > 20, !text.isEmpty());
    }
  // A selection is drawn by the label.
  LineLabel line;
  line.setTextInteractionFlags(Qt::TextSelectableByMouse);
  line.setText(QStringLiteral("12.345 s"));
  line.resize(line.sizeHint());
  const QImage before = line.grab().toImage();
  line.setSelection(0, 6);
  EXPECT_TRUE(line.hasSelectedText());
  EXPECT_FALSE(line.grab().toImage() == before);
}

// A wrapped label measured by its text's shape: a value of the same shape keeps the
// answers, which are those a plain label gives; a new shape, font, maximum width or a
// text set without its shape is measured again.
TEST(Kit, WrapLabelKeepsItsSizeForTheSameShape) {
  testApp();
  auto zeros = [](QString v) {
    for (QChar &c : v)
      if (c.isDigit()) c = QLatin1Char('0');
    return v;
  };
  auto html = [](const QString &value) {
    return QStringLiteral("<span>Gain: </span><span style=\"font-family:'DejaVu Sans Mono'; font-weight:700\">%1</span>"
                          "&nbsp;&nbsp;(measured)")
        .arg(value);
  };
  auto sameAsPlain = [&](const WrapLabel &l) {
    QLabel plain;
    plain.setWordWrap(true);
    plain.setFont(l.font());
    plain.setMaximumSize(l.maximumSize());
    plain.setText(l.text());
    EXPECT_EQ(l.sizeHint(), plain.sizeHint());
    EXPECT_EQ(l.minimumSizeHint(), plain.minimumSizeHint());
    EXPECT_EQ(l.heightForWidth(120), plain.heightForWidth(120));
  };
  WrapLabel l;
  l.setWordWrap(true);
  l.setFont(theme::sansFont(12.5, 1.0));
  l.setText(html("1.57 V"), html("0.00 V"));
  const QSize first = l.sizeHint();
  sameAsPlain(l);
  l.setText(html("8.91 V"), html("0.00 V"));
  EXPECT_EQ(l.sizeHint(), first);
  sameAsPlain(l);
  l.setText(html("12.34 V / 1.12 V"), html("00.00 V / 0.00 V"));  // another shape
  EXPECT_GT(l.sizeHint().width(), first.width());
  sameAsPlain(l);
  l.setFont(theme::sansFont(16, 1.0));
  sameAsPlain(l);
  l.setMaximumWidth(90);
  sameAsPlain(l);
  l.setText(QStringLiteral("a plain note that wraps over more than one line"));
  sameAsPlain(l);
  // Labels that share a table: one of them measured at a shape answers for a new one of that
  // shape, and the answers are still a plain label's; another font is measured anew.
  auto table = WrapLabel::newTable();
  std::vector<std::unique_ptr<WrapLabel>> shared;
  for (const QString &value : {QStringLiteral("1.57 V"), QStringLiteral("8.91 V"), QStringLiteral("12.3 V")}) {
    auto m = std::make_unique<WrapLabel>();
    m->setWordWrap(true);
    m->setFont(theme::sansFont(12.5, 1.0));
    m->shareSizes(table);
    m->setText(html(value), html(zeros(value)));
    m->setMaximumWidth(150);
    sameAsPlain(*m);
    shared.push_back(std::move(m));
  }
  EXPECT_EQ(shared[0]->sizeHint(), shared[1]->sizeHint());
  shared[2]->setFont(theme::sansFont(16, 1.0));
  sameAsPlain(*shared[2]);
  shared[1]->setText(html("4.56 V"), html("0.00 V"));
  sameAsPlain(*shared[1]);
  // Labels of one table that differ only in their minimum size or direction (a name column
  // of fixed width beside a free note, the panels of one process) each answer as a plain
  // label does, whichever of them was measured first.
  struct Variant {
    const char *what;
    std::function<void(QLabel &)> setUp;
  };
  const std::vector<Variant> variants = {
      {"free", [](QLabel &) {}},
      {"minimum width", [](QLabel &l) { l.setMinimumWidth(300); }},
      {"fixed width", [](QLabel &l) { l.setFixedWidth(104); }},
      {"minimum height", [](QLabel &l) { l.setMinimumHeight(60); }},
      {"right to left", [](QLabel &l) { l.setLayoutDirection(Qt::RightToLeft); }},
  };
  for (const QString &text : {html("1.57 V"), QStringLiteral("Sample time")}) {
    auto kept = WrapLabel::newTable();
    std::vector<std::unique_ptr<WrapLabel>> alike;
    for (const Variant &v : variants) {
      SCOPED_TRACE(v.what);
      auto m = std::make_unique<WrapLabel>();
      m->shareSizes(kept);
      m->setWordWrap(true);
      m->setFont(theme::sansFont(12.5, 1.0));
      m->setText(text);
      QLabel plain;
      plain.setWordWrap(true);
      plain.setFont(m->font());
      plain.setText(text);
      v.setUp(*m);
      v.setUp(plain);
      EXPECT_EQ(m->sizeHint(), plain.sizeHint());
      EXPECT_EQ(m->minimumSizeHint(), plain.minimumSizeHint());
      for (int w : {50, 120, 400}) EXPECT_EQ(m->heightForWidth(w), plain.heightForWidth(w)) << "at " << w;
      alike.push_back(std::move(m));
    }
  }
}

// A wrapped rich text is measured on a copy of its document, and each answer is the one a
// plain label gives: with margins, indent, a frame, contents margins, a minimum or maximum
// width, any alignment, several paragraphs, a style sheet's font, at every width asked.
TEST(Kit, WrapLabelMeasuresRichTextAsALabel) {
  testApp();
  const QString longText = QStringLiteral(
      "<span style=\"color:#3e4754\">Model: </span>CADC 8 pF, RADC 1 kΩ, sampling starts from the previous "
      "capacitor voltage; the source noise is white<br>and the ADC's own noise is <b>±1 LSB</b>.");
  const QString readout = QStringLiteral(
      "<span style=\"color:#3e4754\">Charge error from 0.5 V: </span><span style=\"color:#1b5e20; "
      "font-family:'DejaVu Sans Mono'; font-weight:700\">-0.37 mV</span><span>&nbsp;&nbsp;(1.2 LSB)</span>");
  const QString paragraphs = QStringLiteral("<p>First paragraph, short.</p><p>Second one, with a "
                                            "somewhat longer sentence that has to wrap.</p>");
  const QString autoRich = QStringLiteral("<b>Warning:</b> SPI left in mode 3 (CPOL=1, CPHA=1)");
  struct Case {
    const char *what;
    QString text;
    std::function<void(QLabel &)> setUp;
  };
  const std::vector<Case> cases = {
      {"readout", readout, [](QLabel &) {}},
      {"long note", longText, [](QLabel &) {}},
      {"paragraphs", paragraphs, [](QLabel &) {}},
      {"auto text", autoRich, [](QLabel &l) { l.setTextFormat(Qt::AutoText); }},
      {"margin", longText, [](QLabel &l) { l.setMargin(5); }},
      {"indent", readout, [](QLabel &l) { l.setIndent(7); }},
      {"frame", longText, [](QLabel &l) { l.setFrameShape(QFrame::Box); l.setLineWidth(2); }},
      {"frame and margin", readout, [](QLabel &l) { l.setFrameShape(QFrame::Panel); l.setMargin(3); }},
      {"contents margins", longText, [](QLabel &l) { l.setContentsMargins(10, 4, 6, 2); }},
      {"fixed width", longText, [](QLabel &l) { l.setFixedWidth(104); }},
      {"minimum height", readout, [](QLabel &l) { l.setMinimumHeight(40); }},
      {"maximum width", longText, [](QLabel &l) { l.setMaximumWidth(150); }},
      {"centred", paragraphs, [](QLabel &l) { l.setAlignment(Qt::AlignCenter); }},
      {"right and bottom", longText, [](QLabel &l) { l.setAlignment(Qt::AlignRight | Qt::AlignBottom); l.setIndent(4); }},
      {"top indent", readout, [](QLabel &l) { l.setAlignment(Qt::AlignLeft | Qt::AlignTop); l.setIndent(3); }},
      {"sheet font", longText,
       [](QLabel &l) { l.setStyleSheet(QStringLiteral("font-family: \"DejaVu Sans\"; font-size: 17px; color: red;")); }},
      {"big font", readout, [](QLabel &l) { l.setFont(theme::sansFont(20, 1.0, QFont::Bold)); }},
      {"coloured", longText, [](QLabel &l) { l.setStyleSheet(QStringLiteral("color: #1b5e20; background: transparent;")); }},
      {"disabled", readout, [](QLabel &l) { l.setEnabled(false); }},
      {"centred vertically", readout, [](QLabel &l) { l.setAlignment(Qt::AlignLeft | Qt::AlignVCenter); }},
      {"bottom", paragraphs, [](QLabel &l) { l.setAlignment(Qt::AlignHCenter | Qt::AlignBottom); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WrapLabel wrap;
    QLabel plain;
    for (QLabel *l : {static_cast<QLabel *>(&wrap), &plain}) {
      l->setTextFormat(Qt::RichText);
      l->setWordWrap(true);
      l->setFont(theme::sansFont(12.5, 1.0));
      c.setUp(*l);
      l->setText(c.text);
    }
    EXPECT_EQ(wrap.sizeHint(), plain.sizeHint());
    EXPECT_EQ(wrap.minimumSizeHint(), plain.minimumSizeHint());
    for (int w : {0, 1, 30, 80, 104, 150, 233, 476, 620, 2000, QWIDGETSIZE_MAX})
      EXPECT_EQ(wrap.heightForWidth(w), plain.heightForWidth(w)) << "at " << w;
    // And it is drawn as the label draws it, pixel for pixel, in a box taller than the text.
    auto drawn = [&](int w) {
      for (QLabel *l : {static_cast<QLabel *>(&wrap), &plain}) l->resize(std::max(w, 120), plain.heightForWidth(w) + 11);
      EXPECT_TRUE(wrap.grab().toImage() == plain.grab().toImage()) << "at " << w;
    };
    drawn(233);
    drawn(476);
    // A new text in the same label, and the first asked again after another width.
    for (QLabel *l : {static_cast<QLabel *>(&wrap), &plain}) l->setText(c.text + QStringLiteral(" <i>and more</i>"));
    EXPECT_EQ(wrap.heightForWidth(233), plain.heightForWidth(233));
    EXPECT_EQ(wrap.sizeHint(), plain.sizeHint());
    EXPECT_EQ(wrap.minimumSizeHint(), plain.minimumSizeHint());
    drawn(150);
  }
  // A readout of the same shape measured by the answers kept still draws its own digits.
  WrapLabel wrap;
  QLabel plain;
  for (QLabel *l : {static_cast<QLabel *>(&wrap), &plain}) {
    l->setWordWrap(true);
    l->setFont(theme::sansFont(12.5, 1.0));
    l->resize(300, 24);
  }
  const QString shape = readout;
  wrap.setText(readout, shape);
  plain.setText(readout);
  (void)wrap.heightForWidth(300);
  QString next = readout;
  next.replace(QStringLiteral("-0.37"), QStringLiteral("-0.81"));
  wrap.setText(next, shape);
  plain.setText(next);
  EXPECT_EQ(wrap.heightForWidth(300), plain.heightForWidth(300));
  EXPECT_TRUE(wrap.grab().toImage() == plain.grab().toImage());
}

// A sheet gives the focus back to the control that opened it, however it closes; opened
// from the keyboard, its first option takes the focus with a ring.
TEST(Kit, SheetReturnsTheFocusToItsOpener) {
  testApp();
  kit::installKeyboardUse();
  QMainWindow w;
  auto *nav = new Navigator;
  w.setCentralWidget(nav);
  w.resize(800, 600);
  nav->push(new QLabel("home"));
  auto *page = new QWidget;
  auto *col = new QVBoxLayout(page);
  auto *first = new QPushButton("first", page);
  auto *opener = new QPushButton("opener", page);
  col->addWidget(first);
  col->addWidget(opener);
  nav->push(page);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  auto settle = [] {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  };
  BottomSheet *sheet = nullptr;
  QObject::connect(opener, &QPushButton::clicked, page, [&] {
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->addWidget(new QPushButton("option 1"));
    v->addWidget(new QPushButton("option 2"));
    sheet = BottomSheet::showModal(page, content, {});
  });
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    opener->setFocus(Qt::TabFocusReason);
    QTest::keyClick(opener, Qt::Key_Return);
    settle();
    ASSERT_NE(sheet, nullptr);
    QWidget *f = QApplication::focusWidget();
    ASSERT_TRUE(f && sheet->isAncestorOf(f));
    EXPECT_EQ(qobject_cast<QPushButton *>(f)->text(), "option 1");
    EXPECT_TRUE(kit::showsFocusRing(f));
    if (way == 0) QTest::keyClick(f, Qt::Key_Escape);
    if (way == 1) nav->pop();
    if (way == 2) sheet->dismiss();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), opener);
    sheet = nullptr;
  }
}

// One ring for every control the keyboard reaches; on a button filled with the primary
// colour it still stands out from the fill.
TEST(Kit, FocusRingShowsOnFilledButtonsAndIconButtons) {
  testApp();
  kit::installKeyboardUse();
  QWidget w;
  auto *col = new QVBoxLayout(&w);
  const QColor fill = theme::qcolor(theme::current().scheme.primary);
  auto *filled = new QPushButton("Run", &w);
  filled->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 16px; min-height: 32px; }")
                            .arg(fill.name()));
  auto *icon = new kit::IconButton("unfold_less", "Collapse", &w);
  icon->setStyleSheet("QToolButton { border: 1px solid gray; }");
  col->addWidget(filled);
  col->addWidget(icon);
  w.resize(300, 200);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  for (QWidget *b : {static_cast<QWidget *>(icon), static_cast<QWidget *>(filled)}) {
    b->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(kit::showsFocusRing(b)) << b->metaObject()->className();
  }
  const QImage img = filled->grab().toImage();
  // Just inside the ring, at the middle of the top edge: not the fill's colour.
  const QColor inner = img.pixelColor(img.width() / 2, 3);
  const auto dist = std::abs(inner.red() - fill.red()) + std::abs(inner.green() - fill.green()) +
                    std::abs(inner.blue() - fill.blue());
  EXPECT_GT(dist, 150) << inner.name().toStdString() << " on " << fill.name().toStdString();
}

namespace {

// Strokes `runs` onto a fresh image through strokeRuns, with strips of `strips` pixels
// (0: in one call), under a painter scaled by `scale` and moved by `shift`.
QImage stroked(const std::vector<QPolygonF> &runs, const QPen &pen, int strips, QSize size = {408, 130},
               double scale = 1, QPointF shift = {}) {
  QImage img(size * int(std::ceil(scale)), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(shift);
  p.scale(scale, scale);
  p.setPen(pen);
  const int was = kit::stripWidth;
  kit::stripWidth = strips;
  kit::strokeRuns(p, runs);
  kit::stripWidth = was;
  return img;
}

// A logic trace's polyline: `changes` level changes over n + 1 samples across w pixels.
QPolygonF levels(std::mt19937 &rng, int n, double w, int changes) {
  QPolygonF pts;
  bool high = false;
  int left = 0;
  for (int i = 0; i <= n; ++i) {
    if (left-- <= 0) {
      high = !high;
      left = int(rng() % uint32_t(2 * n / changes)) + 1;
    }
    pts << QPointF(4 + double(i) / n * w, high ? 15.0 : 70.0);
  }
  return pts;
}

// A plot of noisy samples, cut where a sample is missing.
std::vector<QPolygonF> noisy(std::mt19937 &rng, int n, double w, double swing, bool gaps) {
  std::vector<QPolygonF> runs(1);
  double y = 60;
  for (int k = 0; k < n; ++k) {
    if (gaps && k % 97 == 50) {
      runs.emplace_back();
      continue;
    }
    y = std::clamp(y + double(int(rng() % 41) - 20) * swing, 4.0, 126.0);
    runs.back() << QPointF(34 + w * k / (n - 1), y);
  }
  return runs;
}

}  // namespace

// A busy line stroked strip by strip draws what one stroke of the whole line draws, pixel for
// pixel: logic traces and noisy plots, square and round caps and joins, several runs in one
// path, thin and thick pens, and a painter moved and scaled by whole pixels.
TEST(Kit, StripStrokesDrawTheWholeLine) {
  testApp();
  std::mt19937 rng(11);
  struct Case {
    const char *what;
    double width;
    bool round;
    double scale;
    QPointF shift;
  };
  const Case cases[] = {
      {"trace", 1.6, false, 1, {}},      {"trace", 1.2, false, 1, {}},   {"trace", 2.2, true, 1, {}},
      {"plot", 1.6, true, 1, {}},        {"plot", 1.6, false, 1, {}},    {"plot gaps", 1.6, true, 1, {}},
      {"trace", 1.6, false, 1, {7, 3}},  {"plot", 1.6, true, 2, {}},     {"plot gaps", 2.2, true, 2, {16, 5}},
      {"miter", 3.0, false, 1, {}},
      // The first and last points on a strip's edge: the caps reach past them.
      {"edge", 1.6, true, 1, {12, 0}},    {"edge", 2.2, false, 1, {12, 0}}, {"edge", 1.6, true, 2, {8, 0}},
  };
  for (const Case &c : cases)
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(std::string(c.what) + " case " + std::to_string(k));
      QPen pen(QColor(0x1E, 0x88, 0xE5), c.width);
      if (c.round) {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
      }
      if (std::string(c.what) == "miter") pen.setJoinStyle(Qt::MiterJoin);
      std::vector<QPolygonF> runs;
      if (std::string(c.what) == "edge") {
        // From x 4 to 404: on the edges of 16-pixel strips once moved by 12, and of 8-pixel
        // device strips scaled by 2 and moved by 8; a zigzag so that the end caps are steep
        // and flat in turn.
        QPolygonF r;
        for (int i = 0; i <= 100; ++i) r << QPointF(4 + 4 * i, (i + k) % 2 ? 20.0 + 10 * k : 80.0);
        runs.push_back(r);
      } else if (std::string(c.what) == "trace") runs.push_back(levels(rng, 800, 400, 5 + 60 * k));
      else runs = noisy(rng, 300, 370, 0.2 + 0.6 * k, std::string(c.what) == "plot gaps");
      const QImage one = stroked(runs, pen, 0, {408, 130}, c.scale, c.shift);
      EXPECT_TRUE(stroked(runs, pen, 16, {408, 130}, c.scale, c.shift) == one);
      EXPECT_TRUE(stroked(runs, pen, 5, {408, 130}, c.scale, c.shift) == one);
    }
  // One run in one call is the polyline the painters drew before.
  const QPolygonF trace = levels(rng, 800, 400, 100);
  QImage poly(408, 130, QImage::Format_ARGB32_Premultiplied);
  poly.fill(Qt::transparent);
  {
    QPainter p(&poly);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.6));
    p.drawPolyline(trace);
  }
  EXPECT_TRUE(stroked({trace}, QPen(Qt::black, 1.6), 16) == poly);
}
