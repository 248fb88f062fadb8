#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include "../ui/qt_main.h"
#include "board/board.h"
#include "board/machine.h"
#include "board/periph_can.h"
#include "board/periph_hc05.h"
#include "board/periph_terminal.h"
#include "board/periph_uart.h"
#include "sandbox/texts/sandbox_texts.h"
#include "toolchain/program.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/sandbox/can_monitor.h"
#include "ui/sandbox/phone_panel.h"
#include "ui/sandbox/terminal_panel.h"
#include "ui/theme/style.h"

using sandbox::Board;
using sandbox::Program;
using sandbox::SignalGen;
using sandbox::Stand;
using ui::sb::CanMonitorPanel;
using ui::sb::PhonePanel;
using ui::sb::TerminalPanel;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void receive(sandbox::TerminalDevice &term, std::string_view text) {
  for (char c : text) term.received.push_back({static_cast<unsigned char>(c), false});
  ++term.rev;
}

struct TermFixture {
  SignalGen gen;
  Board board{gen, Stand::uart};
  sandbox::TerminalDevice &term = *sandbox::terminalOf(board);
  std::vector<std::vector<uint8_t>> sent;
  std::vector<int> bauds;
  TerminalPanel panel{board, L10n(Lang::en), false,
                      [this](const std::vector<uint8_t> &b) {
                        sent.push_back(b);
                        ui::sb::terminalSend(board, nullptr, b);
                      },
                      [this](int b) {
                        bauds.push_back(b);
                        ui::sb::terminalBaud(board, b);
                      }};
};

}  // namespace

// With the board off nothing can be sent; the baud choice and clearing stay usable.
TEST(TerminalPanel, OffersNoSendingWhileTheBoardIsOff) {
  testApp();
  TermFixture f;
  EXPECT_EQ(s(f.panel.title()), "Terminal (PC) · USART1");
  EXPECT_FALSE(f.panel.input()->isEnabled());
  EXPECT_FALSE(f.panel.sendButton()->isEnabled());
  EXPECT_EQ(s(f.panel.input()->placeholderText()), "the board is off — press Run");
  EXPECT_TRUE(f.panel.baudBox()->isEnabled());
  EXPECT_TRUE(f.panel.clearButton()->isEnabled());
  f.panel.input()->setText("AB");
  f.panel.send();
  QTest::keyClick(f.panel.input(), Qt::Key_Return);
  EXPECT_TRUE(f.sent.empty());
  EXPECT_EQ(f.term.wire.size(), 0u);

  f.panel.refresh(f.board, true);
  EXPECT_TRUE(f.panel.input()->isEnabled());
  EXPECT_TRUE(f.panel.sendButton()->isEnabled());
  EXPECT_EQ(s(f.panel.input()->placeholderText()), "Text for the MCU");
}

// The typed line goes out as UTF-8, with CR LF while the chip is on, and the input clears.
TEST(TerminalPanel, SendsTheTypedLine) {
  testApp();
  struct Case {
    QString typed;
    bool crlf;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"AB", true, {65, 66, 13, 10}},
      {"AB", false, {65, 66}},
      {"", true, {13, 10}},
      {"", false, {}},
      {" x ", false, {32, 120, 32}},  // not trimmed
      {QString::fromUtf8("Ж"), false, {0xD0, 0x96}},
  };
  for (const Case &c : cases) {
    TermFixture f;
    f.panel.refresh(f.board, true);
    if (!c.crlf) f.panel.crlfChip()->click();
    EXPECT_EQ(f.panel.crlf(), c.crlf);
    EXPECT_EQ(f.panel.crlfChip()->isChecked(), c.crlf);
    f.panel.input()->setText(c.typed);
    QTest::keyClick(f.panel.input(), Qt::Key_Return);
    ASSERT_EQ(f.sent.size(), 1u) << s(c.typed);
    EXPECT_EQ(f.sent[0], c.bytes) << s(c.typed);
    EXPECT_TRUE(f.panel.input()->text().isEmpty());
    EXPECT_EQ(f.term.wire.size(), c.bytes.size()) << s(c.typed);
  }
}

// The send callback queues the bytes on the terminal's wire at its own rate, with or
// without a machine, and pokes the machine when there is one.
TEST(TerminalPanel, SendCallbackHandsBytesToTheTerminal) {
  SignalGen gen;
  Board board(gen, Stand::uart);
  sandbox::TerminalDevice &term = *sandbox::terminalOf(board);
  ui::sb::terminalSend(board, nullptr, {'A'});
  ASSERT_EQ(term.wire.size(), 1u);
  EXPECT_FALSE(term.wire.level(100));        // start bit
  EXPECT_TRUE(term.wire.level(7500 + 100));  // 'A' = 0x41: bit 0 is 1

  Program prog = sandbox::compileC("int main(void) { while (1) {} }");
  sandbox::Machine m(prog, board);
  m.irqCheck = false;
  ui::sb::terminalSend(board, &m, {'B', 'C'});
  EXPECT_EQ(term.wire.size(), 3u);
  EXPECT_TRUE(m.irqCheck);
}

// Choosing a rate changes the terminal's rate only; the program's USART1 keeps its own.
TEST(TerminalPanel, BaudChoiceChangesOnlyTheTerminal) {
  testApp();
  TermFixture f;
  auto *usart = static_cast<sandbox::UsartPeriph *>(f.board.periph(sandbox::Periph::usart1));
  ASSERT_NE(usart, nullptr);
  usart->brr = 0x271;
  QComboBox *box = f.panel.baudBox();
  ASSERT_EQ(box->count(), 6);
  EXPECT_EQ(s(box->currentText()), "9600");
  const int i = box->findText("115200");
  box->setCurrentIndex(i);
  emit box->activated(i);
  EXPECT_EQ(f.bauds, std::vector<int>{115200});
  EXPECT_EQ(f.term.baud, 115200);
  EXPECT_EQ(usart->brr, 0x271u);
  EXPECT_EQ(s(box->currentText()), "115200");
}

// The grey placeholder until a byte arrives; clearing empties the received bytes.
TEST(TerminalPanel, ConsoleShowsReceivedTextAndClears) {
  testApp();
  TermFixture f;
  EXPECT_TRUE(f.panel.showsPlaceholder());
  EXPECT_EQ(s(f.panel.console()->toPlainText()), "What the MCU sends over USART1 shows up here");
  receive(f.term, "Hi\r\n");
  f.panel.refresh();
  EXPECT_FALSE(f.panel.showsPlaceholder());
  EXPECT_EQ(s(f.panel.console()->toPlainText()), "Hi\n");
  EXPECT_TRUE(f.panel.console()->styleSheet().contains("#b9f6ca", Qt::CaseInsensitive));
  // A stray control byte shows as a dot, a byte with a framing error as the replacement mark.
  f.term.received.push_back({1, false});
  f.term.received.push_back({'A', true});
  ++f.term.rev;
  f.panel.refresh();
  EXPECT_EQ(s(f.panel.console()->toPlainText()), "Hi\n·\uFFFD");

  const int64_t rev = f.term.rev;
  f.panel.clearButton()->click();
  EXPECT_TRUE(f.term.received.empty());
  EXPECT_EQ(f.term.rev, rev + 1);
  EXPECT_TRUE(f.panel.showsPlaceholder());
  EXPECT_EQ(s(f.panel.console()->toPlainText()), "What the MCU sends over USART1 shows up here");
}

// The placeholder is grey and what arrives after it is in the console's colour, drawn as a
// console whose own colour is grey would draw the placeholder: the console keeps one sheet.
TEST(TerminalPanel, PlaceholderIsGreyAndTheTextIsNot) {
  testApp();
  TermFixture f;
  f.panel.resize(360, 300);
  f.panel.show();
  f.panel.refresh();
  settle();
  QTextEdit *console = f.panel.console();
  const QString sheet = console->styleSheet();
  EXPECT_TRUE(sheet.contains("#b9f6ca", Qt::CaseInsensitive));
  auto lastColour = [console] {
    QTextCursor c(console->document());
    c.movePosition(QTextCursor::End);
    return c.charFormat().foreground();
  };
  EXPECT_EQ(lastColour().color(), QColor(0x8A, 0x91, 0x9E));
  const QImage grey = console->grab().toImage();
  // The same text in a console whose own colour is the grey.
  {
    QString greySheet = sheet;
    greySheet.replace("#b9f6ca", "#8a919e", Qt::CaseInsensitive);
    const QString text = console->toPlainText();
    console->setStyleSheet(greySheet);
    console->setPlainText(text);
    settle();
    EXPECT_TRUE(console->grab().toImage() == grey);
    console->setStyleSheet(sheet);
  }
  for (int k = 0; k < 2; ++k) {
    receive(f.term, "T=21.5 C\r\n");
    f.panel.refresh();
    settle();
    EXPECT_FALSE(f.panel.showsPlaceholder());
    EXPECT_EQ(console->styleSheet(), sheet);
    EXPECT_EQ(lastColour().style(), Qt::NoBrush);
    TermFixture fresh;
    fresh.panel.resize(360, 300);
    fresh.panel.show();
    fresh.term.received = f.term.received;
    ++fresh.term.rev;
    fresh.panel.refresh();
    settle();
    EXPECT_TRUE(fresh.panel.console()->grab().toImage() == console->grab().toImage());
    // Cleared, the placeholder again; then text again, not grey.
    f.panel.clearButton()->click();
    f.panel.refresh();
    settle();
    EXPECT_TRUE(f.panel.showsPlaceholder());
    EXPECT_TRUE(console->grab().toImage() == grey);
  }
}

// Text that only grew is added to the console, which then reads and looks as when the
// whole text is set at once; text that lost its front or was cleared is set anew.
TEST(TerminalPanel, ConsoleAddsWhatArrivesAsTheWholeTextWouldShow) {
  testApp();
  TermFixture grown, once;
  for (TermFixture *f : {&grown, &once}) {
    f->panel.resize(360, 300);
    f->panel.show();
  }
  const std::vector<std::string> parts = {"T=21.5", " C\r\n", "line two", "\n\n", "\x01" "end\r", "\n"};
  std::string all;
  for (const std::string &part : parts) {
    receive(grown.term, part);
    grown.panel.refresh();
    all += part;
  }
  receive(once.term, all);
  once.panel.refresh();
  settle();
  EXPECT_EQ(s(grown.panel.console()->toPlainText()), "T=21.5 C\nline two\n\n·end\n");
  EXPECT_EQ(grown.panel.console()->toPlainText(), once.panel.console()->toPlainText());
  EXPECT_EQ(grown.panel.console()->document()->blockCount(), once.panel.console()->document()->blockCount());
  EXPECT_TRUE(grown.panel.console()->grab().toImage() == once.panel.console()->grab().toImage());

  grown.term.received.erase(grown.term.received.begin(), grown.term.received.begin() + 2);  // the front trimmed
  receive(grown.term, "x");
  grown.panel.refresh();
  EXPECT_EQ(s(grown.panel.console()->toPlainText()), "21.5 C\nline two\n\n·end\nx");
  // Losing its front, the console keeps the rest and adds the new end: as the whole text set anew.
  TermFixture again;
  again.panel.resize(360, 300);
  again.panel.show();
  receive(again.term, "21.5 C\r\nline two\n\n\x01" "end\r\nx");
  again.panel.refresh();
  settle();
  EXPECT_EQ(grown.panel.console()->toPlainText(), again.panel.console()->toPlainText());
  EXPECT_EQ(grown.panel.console()->document()->blockCount(), again.panel.console()->document()->blockCount());
  for (int k = 0; k < 3; ++k) {
    grown.term.received.erase(grown.term.received.begin(), grown.term.received.begin() + 3);
    again.term.received.erase(again.term.received.begin(), again.term.received.begin() + 3);
    receive(grown.term, "ab\n");
    receive(again.term, "ab\n");
    grown.panel.refresh();
  }
  TermFixture fresh;
  fresh.term.received = grown.term.received;
  ++fresh.term.rev;
  fresh.panel.refresh();
  EXPECT_EQ(grown.panel.console()->toPlainText(), fresh.panel.console()->toPlainText());
  EXPECT_EQ(grown.panel.console()->document()->blockCount(), fresh.panel.console()->document()->blockCount());
  grown.panel.clearButton()->click();
  EXPECT_TRUE(grown.panel.showsPlaceholder());
  receive(grown.term, "new");
  grown.panel.refresh();
  EXPECT_EQ(s(grown.panel.console()->toPlainText()), "new");
}

// New text moves the view to the end only for a reader within 80 pixels of it.
TEST(TerminalPanel, FollowsTheEndOnlyNearIt) {
  testApp();
  TermFixture f;
  f.panel.resize(360, 300);
  f.panel.show();
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\n";
  receive(f.term, lines);
  f.panel.refresh();
  settle();
  QScrollBar *bar = f.panel.console()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 400);
  EXPECT_EQ(bar->value(), bar->maximum());

  const int away = bar->maximum() - 200;
  bar->setValue(away);
  receive(f.term, "more\nmore\n");
  f.panel.refresh();
  settle();
  EXPECT_EQ(bar->value(), away);

  bar->setValue(bar->maximum() - 20);
  receive(f.term, "last\n");
  f.panel.refresh();
  settle();
  EXPECT_EQ(bar->value(), bar->maximum());

  // A reader at the end stays there even when one frame brings many lines at once.
  receive(f.term, lines);
  f.panel.refresh();
  settle();
  EXPECT_EQ(bar->value(), bar->maximum());
}

// Which stands show which panel beside the board.
TEST(StandPanel, FollowsTheStandTable) {
  using ui::sb::StandPanel;
  int terminals = 0;
  for (int i = 0; i < sandbox::kStandCount; ++i)
    if (ui::sb::standPanel(Stand(i)) == StandPanel::terminal) ++terminals;
  EXPECT_EQ(terminals, 11);
  EXPECT_EQ(ui::sb::standPanel(Stand::servo), StandPanel::none);  // a terminal device, but no panel
  EXPECT_EQ(ui::sb::standPanel(Stand::bt), StandPanel::phone);
  EXPECT_EQ(ui::sb::standPanel(Stand::can), StandPanel::can);
  EXPECT_EQ(ui::sb::standPanel(Stand::leds), StandPanel::none);
}

namespace {

struct PhoneFixture {
  explicit PhoneFixture(bool running)
      : panel(board, L10n(Lang::en), running,
              [this](bool on) { ui::sb::phoneConnect(board, nullptr, on); },
              [this](const std::string &t) {
                sent.push_back(t);
                ui::sb::phoneSend(board, nullptr, t);
              }) {}
  SignalGen gen;
  Board board{gen, Stand::bt};
  sandbox::Hc05Device &bt = *sandbox::hc05Of(board);
  std::vector<std::string> sent;
  PhonePanel panel;
};

void mcuSends(sandbox::Hc05Device &bt, std::string_view text) {
  for (char c : text) bt.onByte(static_cast<unsigned char>(c));
}

}  // namespace

// Connecting through the switch, then sending from the chips and the input.
TEST(PhonePanel, ConnectsAndSends) {
  testApp();
  PhoneFixture f(true);
  EXPECT_EQ(s(f.panel.title()), "Phone · HC-05");
  ASSERT_NE(f.panel.placeholder(), nullptr);
  EXPECT_EQ(s(f.panel.placeholder()->text()), "Not connected — the module is waiting (LED blinks fast)");
  EXPECT_TRUE(f.panel.connectSwitch()->isEnabled());
  EXPECT_FALSE(f.panel.onChip()->isEnabled());
  EXPECT_FALSE(f.panel.input()->isEnabled());

  f.panel.connectSwitch()->click();
  EXPECT_TRUE(f.bt.connected);
  EXPECT_TRUE(f.panel.connectSwitch()->isChecked());
  EXPECT_EQ(s(f.panel.title()), "Phone · Connected to HC-05");
  ASSERT_NE(f.panel.placeholder(), nullptr);
  EXPECT_EQ(s(f.panel.placeholder()->text()), "Connect the phone — messages appear here");
  EXPECT_TRUE(f.panel.onChip()->isEnabled());

  // A chip sends its own text and clears a half-typed message.
  f.panel.input()->setText("hel");
  f.panel.onChip()->click();
  EXPECT_EQ(f.sent, std::vector<std::string>{"ON"});
  EXPECT_TRUE(f.panel.input()->text().isEmpty());
  // An empty message sends nothing.
  QTest::keyClick(f.panel.input(), Qt::Key_Return);
  EXPECT_EQ(f.sent.size(), 1u);
  f.panel.input()->setText("hello");
  f.panel.sendButton()->click();
  EXPECT_EQ(f.sent, (std::vector<std::string>{"ON", "hello"}));
  EXPECT_EQ(f.panel.placeholder(), nullptr);
  const auto bubbles = f.panel.bubbleTexts();
  ASSERT_EQ(bubbles.size(), 2u);
  EXPECT_EQ(s(bubbles[1].first), "hello");
  EXPECT_TRUE(bubbles[1].second);
  EXPECT_EQ(f.bt.wire.size(), std::string("ON\r\nhello\r\n").size());

  // Board off: the switch and every sending control are disabled.
  f.panel.refresh(f.board, false);
  EXPECT_FALSE(f.panel.connectSwitch()->isEnabled());
  EXPECT_FALSE(f.panel.onChip()->isEnabled());
  EXPECT_FALSE(f.panel.offChip()->isEnabled());
  EXPECT_FALSE(f.panel.input()->isEnabled());
  EXPECT_FALSE(f.panel.sendButton()->isEnabled());
}

// An MCU line without its LF is a pending bubble ending in " …" until the LF arrives.
TEST(PhonePanel, PendingLineBecomesABubble) {
  testApp();
  PhoneFixture f(true);
  f.bt.setConnected(true);
  mcuSends(f.bt, "t=21");
  f.panel.refresh();
  auto bubbles = f.panel.bubbleTexts();
  ASSERT_EQ(bubbles.size(), 1u);
  EXPECT_EQ(s(bubbles[0].first), "t=21 …");
  EXPECT_FALSE(bubbles[0].second);
  mcuSends(f.bt, "\r\nok");
  f.panel.refresh();
  bubbles = f.panel.bubbleTexts();
  ASSERT_EQ(bubbles.size(), 2u);
  EXPECT_EQ(s(bubbles[0].first), "t=21");
  EXPECT_EQ(s(bubbles[1].first), "ok …");
}

// The chat keeps its newest lines: bubbles that fell off its start go too.
TEST(PhonePanel, FollowsTheTrimmedChat) {
  testApp();
  PhoneFixture f(true);
  f.bt.setConnected(true);
  for (size_t i = 0; i < sandbox::Hc05Device::kChatKeep; ++i) mcuSends(f.bt, std::to_string(i) + "\n");
  f.panel.refresh();
  ASSERT_EQ(f.panel.bubbleTexts().size(), sandbox::Hc05Device::kChatKeep);
  mcuSends(f.bt, "new\n");
  f.panel.refresh();
  const auto bubbles = f.panel.bubbleTexts();
  ASSERT_EQ(bubbles.size(), f.bt.chat.size());
  for (size_t i = 0; i < bubbles.size(); ++i) EXPECT_EQ(s(bubbles[i].first), f.bt.chat[i].text) << i;
  EXPECT_EQ(s(bubbles.back().first), "new");
}

// One AT command before any phone connected shows the log and no placeholder.
TEST(PhonePanel, ShowsTheAtLog) {
  testApp();
  PhoneFixture f(true);
  mcuSends(f.bt, "AT\r\n");
  ASSERT_EQ(f.bt.atLog.size(), 1u);
  f.panel.refresh();
  EXPECT_EQ(f.panel.placeholder(), nullptr);
  EXPECT_FALSE(f.panel.atLogLabel()->isHidden());
  EXPECT_EQ(s(f.panel.atLogLabel()->text()), f.bt.atLog[0]);
}

// Rows: time with one decimal right-aligned in 8, sender in 6, id in 6, [dlc], data.
TEST(CanMonitor, RowText) {
  using sandbox::CanLogEntry;
  using sandbox::CanSource;
  auto entry = [](int64_t t, CanSource src, uint32_t id, bool ext, bool rtr, int dlc, std::vector<uint8_t> data,
                  bool ok) {
    CanLogEntry e;
    e.time = t;
    e.source = src;
    e.ok = ok;
    e.frame.id = id;
    e.frame.ext = ext;
    e.frame.rtr = rtr;
    e.frame.dlc = dlc;
    for (size_t i = 0; i < data.size(); ++i) e.frame.data[i] = data[i];
    return e;
  };
  const SandboxL10n en(Lang::en), ru(Lang::ru);
  struct Case {
    CanLogEntry e;
    const SandboxL10n *t;
    std::string row;
  };
  const Case cases[] = {
      {entry(88'884'000, CanSource::sensor, 0x120, false, false, 2, {0xEB, 0x00}, true), &en,
       "  1234.5  sensor 0x120  [2]  EB 00"},
      {entry(72'000, CanSource::mcu, 0x5, false, false, 0, {}, true), &en, "     1.0  MCU    0x005  [0]  "},
      {entry(3'600, CanSource::mcu, 0x7FF, false, true, 4, {}, true), &en, "     0.1  MCU    0x7FF  [4]  RTR"},
      {entry(0, CanSource::mcu, 0x100, false, false, 3, {0x1}, true), &en, "     0.0  MCU    0x100  [3]  01 00 00"},
      {entry(720'000, CanSource::mcu, 0x18DAF110, true, false, 1, {0xAB}, false), &en,
       "    10.0  MCU    0x18DAF110 [1]  AB  ✗ error"},
      {entry(720'000, CanSource::sensor, 0x120, false, false, 1, {0xAB}, false), &ru,
       "    10.0  датчик 0x120  [1]  AB  ✗ ошибка"},
  };
  for (const Case &c : cases) EXPECT_EQ(ui::sb::canRowText(c.e, *c.t), c.row);
  EXPECT_EQ(ui::sb::canHeaderLine(Lang::ru), "   t, мс  от     ID     DLC  data");
  EXPECT_EQ(ui::sb::canHeaderLine(Lang::en), "   t, ms  from   ID     DLC  data");
}

// The newest 80 frames first, destroyed ones in red; clearing empties the log.
TEST(CanMonitor, ListsNewestFirstAndClears) {
  testApp();
  SignalGen gen;
  Board board(gen, Stand::can);
  auto *can = static_cast<sandbox::CanPeriph *>(board.periph(sandbox::Periph::can));
  ASSERT_NE(can, nullptr);
  CanMonitorPanel panel(board, L10n(Lang::en), [&] { ui::sb::canClear(board); });
  EXPECT_EQ(s(panel.title()), "CAN bus monitor · 500 kbit/s");
  ASSERT_FALSE(panel.emptyLabel()->isHidden());
  EXPECT_EQ(s(panel.emptyLabel()->text()), "No frames yet");
  EXPECT_TRUE(panel.rows()->isHidden());

  for (int i = 0; i < 100; ++i) {
    sandbox::CanLogEntry e;
    e.time = int64_t{72'000} * (i + 1);
    e.source = i % 2 ? sandbox::CanSource::sensor : sandbox::CanSource::mcu;
    e.ok = i != 99 && i != 98;
    e.frame.id = 0x120;
    e.frame.dlc = 1;
    can->log.push_back(e);
  }
  panel.refresh();
  ASSERT_EQ(panel.rows()->count(), 80);
  EXPECT_TRUE(panel.emptyLabel()->isHidden());
  EXPECT_TRUE(s(panel.rows()->item(0)->text()).starts_with("   100.0  sensor"));
  EXPECT_TRUE(s(panel.rows()->item(79)->text()).starts_with("    21.0  MCU   "));
  const QColor red = theme::qcolor(CanMonitorPanel::kErrorColor);
  EXPECT_EQ(panel.rows()->item(0)->foreground().color(), red);
  EXPECT_EQ(panel.rows()->item(1)->foreground().color(), red);
  EXPECT_EQ(panel.rows()->item(2)->foreground().color(), theme::qcolor(theme::current().scheme.onSurface));
  EXPECT_EQ(panel.rows()->item(3)->foreground().color(), theme::qcolor(theme::current().scheme.primary));

  // New frames do not move a reader who scrolled down to older ones.
  panel.resize(420, 360);
  panel.show();
  settle();
  QScrollBar *bar = panel.rows()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 10);
  bar->setValue(10);
  sandbox::CanLogEntry next = can->log.back();
  next.time += 72'000;
  can->log.push_back(next);
  panel.refresh();
  EXPECT_EQ(bar->value(), 10);
  EXPECT_TRUE(s(panel.rows()->item(0)->text()).starts_with("   101.0"));

  panel.clearButton()->click();
  EXPECT_TRUE(can->log.empty());
  EXPECT_FALSE(panel.emptyLabel()->isHidden());
  EXPECT_TRUE(panel.rows()->isHidden());
}

// Under the application's style sheet, which sets every widget's font, the console, the
// frame rows and the header icons keep their own fonts.
TEST(SidePanels, KeepTheirFontsUnderTheAppStyleSheet) {
  testApp();
  qApp->setStyleSheet(theme::styleSheetFor(theme::current(), 1.0));
  {
    SignalGen gen;
    Board uart(gen, Stand::uart), can(gen, Stand::can);
    TerminalPanel term(uart, L10n(Lang::en), true, {}, {});
    CanMonitorPanel mon(can, L10n(Lang::en), {});
    term.ensurePolished();
    mon.ensurePolished();
    term.console()->ensurePolished();
    mon.rows()->ensurePolished();
    EXPECT_EQ(s(term.console()->font().family()), theme::kMonoFamily);
    EXPECT_EQ(s(term.input()->font().family()), theme::kMonoFamily);
    EXPECT_EQ(s(mon.rows()->font().family()), theme::kMonoFamily);
    QLabel *icon = term.findChildren<QLabel *>().front();
    icon->ensurePolished();
    EXPECT_EQ(s(icon->font().family()), s(kit::iconFamily()));
  }
  qApp->setStyleSheet(QString());
}
