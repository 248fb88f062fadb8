// The pure rules of the reading views: markdown pieces, pairs, placement and scrolling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <filesystem>

#include "../ui/qt_main.h"
#include "base/prefs.h"
#include "content/markdown.h"
#include "content/repository.h"
#include "ui/reading/bits.h"
#include "ui/reading/figure.h"
#include "ui/reading/hint_popover.h"
#include "ui/reading/lab_links.h"
#include "ui/reading/md_render.h"
#include "ui/reading/scroll_aids.h"
#include "ui/screens/home_screen.h"
#include "ui/screens/part_screen.h"
#include "ui/screens/section_screen.h"

using namespace reading;
using content::BlockKind;
using content::MdBlock;

// Exercises the reading code mostly through free functions fed literal inputs, with the expected
// values worked out by hand. The layout checks go further: they start the test application, lay
// real text out at many widths and examine where the lines break. The code card is built as a live
// widget in windows of several sizes. The final test loads the course from the assets folder and
// sends each body through the same block splitting and rendering. ASSERT guards the sizes and
// pointers that later lines use, while EXPECT lets a test report several failures.
TEST(Markdown, PiecesByKind) {
  MdStyle st;
  auto pieces = renderMarkdown(
      "Text with `GPIOA` and [hint](hint:GPIOA) ~~old~~.\n\n"
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
      "- [x] done\n- [ ] open\n\n"
      "```c\nint x = 1;\n```\n\n"
      "![Clock tree](img/clock.svg)\n\n"
      "> A note with **bold**\n",
      st);
  // The paragraph, the table and the task list share one html piece. The code fence, the image and
  // the quote each make a piece of their own, which gives 1 + 3 = 4.
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].kind, MdPiece::Kind::html);
  EXPECT_NE(pieces[0].html.find("<a href=\"hint:GPIOA\""), std::string::npos);
  EXPECT_NE(pieces[0].html.find("<s>old</s>"), std::string::npos);
  EXPECT_NE(pieces[0].html.find("<table"), std::string::npos);
  EXPECT_NE(pieces[0].html.find("\u2611 done"), std::string::npos);
  EXPECT_NE(pieces[0].html.find("\u2610 open"), std::string::npos);
  EXPECT_EQ(pieces[1].kind, MdPiece::Kind::code);
  EXPECT_EQ(pieces[1].code, "int x = 1;");
  EXPECT_EQ(pieces[1].language, "c");
  EXPECT_EQ(pieces[2].kind, MdPiece::Kind::image);
  EXPECT_EQ(pieces[2].src, "img/clock.svg");
  EXPECT_EQ(pieces[2].alt, "Clock tree");
  ASSERT_EQ(pieces[3].kind, MdPiece::Kind::note);
  // A note holds its content as nested pieces, so the bold text is looked for in the child, not in
  // the note's own html.
  ASSERT_EQ(pieces[3].children.size(), 1u);
  EXPECT_NE(pieces[3].children[0].html.find("<b>bold</b>"), std::string::npos);
}

TEST(Markdown, SoftBreakIsASpaceAndTextIsEscaped) {
  // "<b" is never closed, so it is text rather than a tag and must come out as "&lt;b". The
  // newline after it becomes the single space before "c".
  auto pieces = renderMarkdown("a <b\nc & d", MdStyle{});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_NE(pieces[0].html.find("a &lt;b c &amp; d"), std::string::npos);
  // A bare address becomes a link through linkifyBare before rendering; a scheme link too.
  auto auto_ = renderMarkdown("see https://example.org/x now", MdStyle{});
  EXPECT_NE(auto_[0].html.find("href=\"https://example.org/x\""), std::string::npos);
}

// A narrow column wraps a sentence between tokens, never inside an inline code token.
TEST(Markdown, InlineCodeWrapsOnlyBetweenTokens) {
  // "->", "-" and "/" are places where a line breaker may split a word, so each token here would
  // be at risk in a narrow column.
  auto pieces = renderMarkdown("Write `GPIOC->ODR |= 1u << 13;` then read `ADC1->DR` and `a-b/c`.", MdStyle{});
  ASSERT_EQ(pieces.size(), 1u);
  // Rendering gives plain strings, but laying out a QTextDocument needs fonts and therefore a
  // running application.
  testApp();
  for (int width : {110, 130, 150, 170, 200, 240, 300}) {
    QTextDocument doc;
    doc.setHtml(QString::fromStdString(pieces[0].html));
    doc.setTextWidth(width);
    (void)doc.size();  // lays the text out
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
      for (int i = 0; i < b.layout()->lineCount(); ++i) {
        const QTextLine line = b.layout()->lineAt(i);
        // U+2060 is the invisible word joiner that forbids a break. It is removed so the tokens
        // below match as plain text, and trimming drops the space at which the line wrapped.
        lines << b.text().mid(line.textStart(), line.textLength()).remove(QChar(0x2060)).trimmed();
      }
    const QString joined = lines.join('|');
    // A token split over two lines is found in none of them, so the count would be 0. "a-b/c."
    // includes the full stop, which must not wrap away from the code before it.
    for (const char *token : {"GPIOC->ODR", "ADC1->DR", "a-b/c."})
      EXPECT_TRUE(lines.filter(QString::fromLatin1(token)).size() == 1) << width << ": " << joined.toStdString();
  }
}

TEST(Markdown, FootnotePrepass) {
  // Reference and definition both turn into a superscript number, and the definition loses its
  // colon. Brackets with a space or nothing after the caret stay as they were.
  EXPECT_EQ(footnotePrepass("Text[^1] here.\n[^1]: The note."), "Text<sup>1</sup> here.\n<sup>1</sup> The note.");
  EXPECT_EQ(footnotePrepass("no notes [^ x] a[^]"), "no notes [^ x] a[^]");
}

TEST(SectionBody, PairsByBlock) {
  struct Case {
    MdBlock block;
    bool want;
  } cases[] = {
      {{"---", BlockKind::rule}, false},
      {{"<sub>✅ checked</sub>", BlockKind::footnote}, false},
      {{"<sub>Source: RM0008</sub>", BlockKind::footnote}, true},
      {{"```c\nx\n```", BlockKind::plain}, false},
      {{"  ~~~\nx\n~~~", BlockKind::plain}, false},
      {{"![a](img/a.png)", BlockKind::plain}, false},
      {{"## 2.1 Title", BlockKind::heading}, true},
      {{"Plain text", BlockKind::plain}, true},
      {{"> ⚠ careful", BlockKind::warning}, true},
  };
  // The kind alone does not decide: fences and images arrive as plain blocks and are refused by
  // their text, even with "~~~" or leading spaces. Of the two footnotes only the source one pairs,
  // not the check mark.
  for (const Case &c : cases) EXPECT_EQ(ui::screens::pairs(c.block), c.want) << c.block.text;
}

TEST(HintPopover, Placement) {
  // The margins take 24 from the width and 32 from the height: 300 − 24 = 276, 500 − 32 = 468. The
  // width is capped at 360, and a window smaller than its margins gives 0, not a negative size.
  EXPECT_EQ(PopoverLayout::maxSize({300, 500}), QSize(276, 468));
  EXPECT_EQ(PopoverLayout::maxSize({1280, 720}).width(), 360);
  EXPECT_EQ(PopoverLayout::maxSize({10, 10}), QSize(0, 0));
  // Below the anchor; near the right edge 12 from it; near the bottom above the anchor.
  EXPECT_EQ((PopoverLayout{{400, 100}}.position({1280, 720}, {360, 200})), QPoint(220, 118));
  // Centred on the anchor the left edge would be 1270 − 180 = 1090, so it is pulled back to 908.
  EXPECT_EQ((PopoverLayout{{1270, 100}}.position({1280, 720}, {360, 200})), QPoint(1280 - 360 - 12, 118));
  // Below the anchor the card would end at 650 + 18 + 200 = 868, past 720, so it goes 18 above
  // instead, at y = 432.
  EXPECT_EQ((PopoverLayout{{400, 650}}.position({1280, 720}, {360, 200})), QPoint(220, 650 - 18 - 200));
  // Centring gives 5 − 180 = −175, which is raised to the left margin of 12.
  EXPECT_EQ((PopoverLayout{{5, 5}}.position({1280, 720}, {360, 200})), QPoint(12, 23));
}

// At no width does a line of the card's prose end inside a C operator ("ODR |=", "->", "<<=").
TEST(HintPopover, OperatorsStayWholeOnALine) {
  testApp();
  const QString texts[] = {QStringLiteral("Безопасен при прерываниях, в отличие от ODR |= …"),
                           QStringLiteral("Safe with interrupts, unlike ODR |= …"),
                           QStringLiteral("GPIOC->ODR, x <<= 2, a != b, 0–15 and A-B")};
  const QString ops = QStringLiteral("|&^=!<>+-*/%");
  // The joiner goes between two adjacent operator characters. A dash in a range or a hyphen
  // between letters gets none.
  EXPECT_EQ(keepOperators(QStringLiteral("ODR |= 1")), QStringLiteral("ODR |\u2060= 1"));
  EXPECT_EQ(keepOperators(QStringLiteral("0–15, A-B")), QStringLiteral("0–15, A-B"));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(13);
  for (const QString &raw : texts) {
    const QString text = keepOperators(raw);
    for (int width = 30; width <= 340; ++width) {
      QTextLayout layout(text, font);
      layout.beginLayout();
      // Each line needs its width before the next is created, because the width decides where the
      // next one starts. An invalid line means the text is used up.
      for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) l.setLineWidth(width);
      layout.endLayout();
      // The last line is left out, as no break follows it.
      for (int i = 0; i + 1 < layout.lineCount(); ++i) {
        const int end = layout.lineAt(i).textStart() + layout.lineAt(i).textLength();
        QString before = text.left(end).trimmed(), after = text.mid(end).trimmed();
        // A joiner left at the end would hide the operator character from the check of the last
        // character.
        before.remove(QChar(0x2060));
        // Fails only when both sides of the break are operator characters. Empty sides are ruled
        // out first because back() and front() need a character.
        ASSERT_FALSE(!before.isEmpty() && !after.isEmpty() && ops.contains(before.back()) && ops.contains(after.front()))
            << width << ": " << text.left(end).toStdString() << " | " << text.mid(end).toStdString();
      }
    }
  }
}

// A code line is never broken inside its code ("1u <<" / "21;"): from 900 to 1600 px, in both
// languages, the card shows it on one line, smaller down to a floor, and scrolls sideways beyond.
TEST(HintPopover, CodeLinesStayOnOneLine) {
  testApp();
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  const QString bsrr = QStringLiteral("GPIOA->BSRR = 1u << 5;  GPIOA->BSRR = 1u << 21;");
  const struct {
    QString text;
    int width, px;
  } sizes[] = {
      {QStringLiteral("GPIOC->BSRR = GPIO_BSRR_BR13;"), 330, 13},  // fits as it is
      {bsrr, 330, 11},                                               // one size smaller fits
      {bsrr + bsrr, 330, kCodeFloorPx},                              // scrolls at the floor
      {bsrr, 0, kCodeFloorPx},
  };
  for (const auto &c : sizes) {
    // 13 is the size wanted at first. The result may be smaller but not below the floor, which is
    // also the answer for a width of 0.
    const int got = codeLineSize(c.text, mono, 13, c.width);
    if (c.px == kCodeFloorPx) {
      EXPECT_EQ(got, kCodeFloorPx) << c.text.toStdString();
    } else {
      // One pixel of slack is allowed for font metrics; the real condition is the measured width
      // two lines down. Floor cases skip that measurement because their text may be wider and
      // scroll.
      EXPECT_GE(got, c.px - 1) << c.text.toStdString();
      mono.setPixelSize(got);
      EXPECT_LE(QFontMetrics(mono).horizontalAdvance(c.text), c.width) << c.text.toStdString();
    }
  }
  content::Hint hint;
  hint.key = "BSRR";
  hint.d = "Атомарная запись выводов порта.";
  hint.dEn = "Atomic write of the port pins.";
  for (const QString &code : {bsrr, bsrr + bsrr})
    for (bool english : {false, true})
      for (int w : {900, 1100, 1280, 1600}) {
        hint.p = code.toStdString();
        // The flag is global, so it is on only while the card is built. Resetting it before any
        // assertion keeps a failed one from leaving later tests in English.
        content::englishUi = english;
        QWidget window;
        window.resize(w, 800);
        window.show();
        auto *pop = new HintPopover(&window, hint, content::Manifest{}, "", QPoint(w / 2, 100), {});
        content::englishUi = false;
        QApplication::processEvents();
        auto *line = pop->findChild<QLabel *>("hintP");
        auto *area = pop->findChild<QScrollArea *>("hintCode");
        ASSERT_TRUE(line && area) << w;
        EXPECT_FALSE(line->wordWrap());
        EXPECT_EQ(line->text(), code);  // as written, to be copied
        // The label must be at least as wide as its text wants, otherwise the end of the code
        // would be cut off.
        EXPECT_GE(line->width(), line->sizeHint().width()) << w;
        // Either the whole line fits in the viewport or there is a range to scroll sideways.
        EXPECT_TRUE(line->sizeHint().width() <= area->viewport()->width() || area->horizontalScrollBar()->maximum() > 0)
            << w << " english " << english;
        EXPECT_GE(area->height(), line->height()) << w;
      }
}

TEST(ScrollAids, EdgeFlagsAndSteps) {
  EXPECT_EQ(edgeFlags(0, 0), (EdgeFlags{false, false}));
  EXPECT_EQ(edgeFlags(2, 150), (EdgeFlags{true, true}));
  // Half a unit short of the end already counts as the end, so the second flag goes off.
  EXPECT_EQ(edgeFlags(149.5, 150), (EdgeFlags{true, false}));
  EXPECT_DOUBLE_EQ(edgeStepTarget(0, 300, 150, 1), 150);  // clamped, not 198
  // A step is 0.66 of the view: 100 − 66 = 34. From 10 the same step would reach −56 and stops at
  // 0.
  EXPECT_DOUBLE_EQ(edgeStepTarget(100, 100, 500, -1), 34);
  EXPECT_DOUBLE_EQ(edgeStepTarget(10, 100, 500, -1), 0);
}

TEST(ScrollAids, AutoscrollSpeed) {
  // 100 below the origin: (100 − 8) × 14 = 1288 px/s.
  EXPECT_DOUBLE_EQ(*autoscrollTarget(0, 0, 10000, 100, 1.0), 1288);
  // Distances up to 8 either way are a dead zone with no target. At −9 only 1 counts, so one
  // second moves 14 up, from 500 to 486.
  EXPECT_DOUBLE_EQ(*autoscrollTarget(500, 0, 10000, -9, 1.0), 486);
  EXPECT_FALSE(autoscrollTarget(0, 0, 10000, 8, 1.0));
  EXPECT_FALSE(autoscrollTarget(0, 0, 10000, -8, 1.0));
  EXPECT_FALSE(autoscrollTarget(0, 0, 10000, 100, 0));
  EXPECT_FALSE(autoscrollTarget(10000, 0, 10000, 100, 1.0));  // at the end nothing moves
  // 9990 + 1288 passes the end, so the target is clamped to 10000.
  EXPECT_DOUBLE_EQ(*autoscrollTarget(9990, 0, 10000, 100, 1.0), 10000);
}

TEST(Grid, ColumnsAndZoom) {
  EXPECT_EQ(gridColumns(0, 230, 10), 1);
  EXPECT_EQ(gridColumns(240, 230, 10), 1);
  // A column is added as soon as the width passes a multiple of 230 + 10: 241 gives 2, and 1068 /
  // 240 = 4.45 gives 5. Zero width still gives one column.
  EXPECT_EQ(gridColumns(241, 230, 10), 2);
  EXPECT_EQ(gridColumns(1068, 230, 10), 5);
  const ZoomLimits z = zoomLimits({2000, 1000}, {1000, 1000});
  // The smaller of the two side ratios, 1000 / 2000 and 1000 / 1000.
  EXPECT_DOUBLE_EQ(z.min, 0.5);
  EXPECT_DOUBLE_EQ(z.max, 5.0);
}

TEST(PartScreen, FitWordsSize) {
  EXPECT_DOUBLE_EQ(ui::screens::fitWordsSize(14, 100, 120, 11), 14);
  // Text 200 wide in a room of 100 shrinks by 0.5 and a further 0.97, hence 0.485. Starting from
  // 14 that would be 6.79, so the floor of 11 holds; a measured width of 0 leaves the size alone.
  EXPECT_NEAR(ui::screens::fitWordsSize(30, 200, 100, 11), 30 * 0.485, 1e-9);
  EXPECT_DOUBLE_EQ(ui::screens::fitWordsSize(14, 200, 100, 11), 11);
  EXPECT_DOUBLE_EQ(ui::screens::fitWordsSize(14, 0, 100, 11), 14);
}

TEST(Home, HeadLayoutPills) {
  using ui::screens::HeadLayout;
  EXPECT_DOUBLE_EQ(HeadLayout::pillsX(174, 120, 1000), 174);
  // The pills start at least 20 past the second argument, 120 + 20 = 140, unless the first is
  // larger. The third argument caps the result, even below that gap.
  EXPECT_DOUBLE_EQ(HeadLayout::pillsX(100, 120, 1000), 140);
  EXPECT_DOUBLE_EQ(HeadLayout::pillsX(174, 120, 150), 150);
}

TEST(LabLinks, Lookups) {
  const auto &cat = sandbox::catalogue();
  // The map below needs five distinct real ids, since lookups return catalogue entries.
  ASSERT_GE(cat.size(), 5u);
  const std::string a = cat[0].id, b = cat[1].id, c = cat[2].id, d = cat[3].id, e = cat[4].id;
  // The keys are out of numeric order on purpose, and "80" starts with "8" without being one of
  // its subsections.
  const practicum::LinkMap m{{"8", {a, "no-such-example"}}, {"8.2", {c, a}}, {"8.10", {d}}, {"8.1", {b}},
                            {"13", {e, a}}, {"80", {d}}};
  auto ids = [](const std::vector<sandbox::SandboxExample> &v) {
    std::vector<std::string> out;
    for (const auto &x : v) out.push_back(x.id);
    return out;
  };
  // Own ids, then 8.1, 8.2, 8.10 by number; the first three ids, an unknown one dropped.
  EXPECT_EQ(ids(labLinksForSection(m, "8")), (std::vector<std::string>{a, b}));
  // A label missing from the map gives an empty list, not an error.
  EXPECT_EQ(ids(labLinksForSection(m, "42")), std::vector<std::string>{});
  EXPECT_EQ(ids(labLinksForSub(m, "8.2")), (std::vector<std::string>{c, a}));
  // Labels in the order their keys were added.
  EXPECT_EQ(labSectionsForExample(m, a), (std::vector<std::string>{"8", "13"}));
  // The example has links of its own, so its stand adds nothing. The 8.2 entry folds into section
  // 8, which is listed once.
  EXPECT_EQ(labTheorySections(m, a, cat[0].stand), (std::vector<std::string>{"8", "13"}));
  EXPECT_FALSE(labLinksForSection(practicum::labLinks(), "8").empty());
}

namespace {
// Notes nest pieces, so an image inside one is found only by descending into the children.
void collectImages(const std::vector<MdPiece> &pieces, std::vector<std::string> &out) {
  for (const MdPiece &p : pieces) {
    if (p.kind == MdPiece::Kind::image) out.push_back(p.src);
    collectImages(p.children, out);
  }
}
}  // namespace

// Every figure a section names, in either language, lies inside the asset folder.
TEST(Course, EveryFigureExists) {
  base::MemoryPrefStore prefs;
  content::Repository repo(VOLTARIA_ASSETS_DIR, prefs);
  ASSERT_TRUE(repo.load().ok());
  int figures = 0;
  for (const content::Section &s : repo.manifest().sections) {
    for (const char *lang : {"ru", "en"}) {
      auto body = repo.body(s, lang);
      ASSERT_TRUE(body.ok()) << s.id;
      std::vector<std::string> images;
      // Goes through the same splitting and rendering as the reading code, so a path counts only
      // if it really becomes an image piece.
      for (const MdBlock &b : content::splitBlocks(**body)) collectImages(renderMarkdown(b.text, MdStyle{}), images);
      for (const std::string &src : images) {
        ++figures;
        const auto path = repo.assets().resolve(src);
        // Stops here when the path does not resolve, because the next line dereferences it. A file
        // that is merely absent is reported and the loop goes on.
        ASSERT_TRUE(path.has_value()) << s.id << " " << src;
        EXPECT_TRUE(std::filesystem::exists(*path)) << s.id << " (" << lang << "): " << src;
      }
    }
  }
  // Without this the test would pass even if no image were ever collected.
  EXPECT_GT(figures, 0);
}
