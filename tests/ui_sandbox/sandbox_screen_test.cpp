#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>

#include "../ui/qt_main.h"
#include "ui/sandbox/board_view.h"
#include "ui/sandbox/code_editor.h"
#include "ui/sandbox/sandbox_screen.h"
#include "ui/sandbox/terminal_panel.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include "ui/kit/snack_bar.h"
#include "ui/screens/screens.h"

using ui::sb::SandboxScreen;

TEST(SandboxScreen, OpensWideAndNarrow) {
  testApp();
  EXPECT_TRUE(ui::screens::isRegistered(ui::screens::ScreenId::sandbox));
  for (int w : {1280, 899}) {
    base::MemoryPrefStore prefs;
    SandboxScreen s(&prefs, Lang::en, false);
    s.resize(w, 720);
    s.show();
    QApplication::processEvents();
    EXPECT_EQ(s.wide(), w >= 900) << w;
    EXPECT_EQ(s.examplesColumn()->isVisible(), w >= 900) << w;
    EXPECT_FALSE(s.editor()->toPlainText().isEmpty());
    EXPECT_TRUE(s.benchArea() != nullptr);
    EXPECT_EQ(s.statusLabel()->text().left(12), QStringLiteral("board is off"));
  }
}

TEST(SandboxScreen, BuildErrorShowsItsLine) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.editor()->setPlainText("int main(void) {\n  int x = ;\n}\n");
  s.runClicked();
  ASSERT_EQ(s.messageList()->count(), 1);
  EXPECT_TRUE(s.messageList()->item(0)->text().startsWith("line 2: "));
  EXPECT_EQ(s.messageList()->item(0)->data(Qt::UserRole).toInt(), 2);
  // Tapping it selects that line in the editor.
  emit s.messageList()->itemClicked(s.messageList()->item(0));
  EXPECT_EQ(s.editor()->textCursor().selectedText(), QStringLiteral("  int x = ;"));
}

TEST(SandboxScreen, BlinkRegsBlinksPc13) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::ru, true, std::string("blink_regs"));
  s.runClicked();
  bool lit = false, dark = false;
  int64_t clock = 0;
  for (int i = 0; i < 200 && !(lit && dark); ++i) {
    clock += 16'700;
    s.frame(clock);
    (s.session().duty[0] > 0.5 ? lit : dark) = true;
  }
  EXPECT_TRUE(lit);
  EXPECT_TRUE(dark);
  const QString st = s.statusLabel()->text();
  EXPECT_TRUE(st.startsWith(QStringLiteral("выполняется")) || st.startsWith(QStringLiteral("ждёт задержку"))) << st.toStdString();
}

TEST(SandboxScreen, TabTypesFourSpacesAndCodeIsSaved) {
  testApp();
  base::MemoryPrefStore prefs;
  {
    SandboxScreen s(&prefs, Lang::en, false);
    s.editor()->setPlainText("x");
    QTextCursor c = s.editor()->textCursor();
    c.setPosition(0);
    s.editor()->setTextCursor(c);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QApplication::sendEvent(s.editor(), &tab);
    EXPECT_EQ(s.editor()->toPlainText(), QStringLiteral("    x"));
  }
  EXPECT_EQ(prefs.getString("sandbox.code", ""), "    x");
}

TEST(SandboxScreen, TerminalShowsWhatTheMcuSends) {
  testApp();
  base::MemoryPrefStore prefs;
  const auto uart = sandbox::examplesFor(sandbox::Stand::uart);
  ASSERT_FALSE(uart.empty());
  SandboxScreen s(&prefs, Lang::en, false, uart.front().id);
  ASSERT_NE(s.terminal(), nullptr);
  s.runClicked();
  int64_t clock = 0;
  for (int i = 0; i < 120 && s.terminal()->output()->toPlainText().isEmpty(); ++i) {
    clock += 16'700;
    s.frame(clock);
  }
  EXPECT_FALSE(s.terminal()->output()->toPlainText().isEmpty());
  // Leds has no terminal.
  base::MemoryPrefStore other;
  SandboxScreen leds(&other, Lang::en, false);
  EXPECT_EQ(leds.terminal(), nullptr);
}

TEST(SandboxScreen, ExampleOverOwnTextOffersUndo) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.show();
  s.editor()->setPlainText("int main(void) { return 5; }\n");
  QTreeWidgetItem *leds = s.examplesColumn()->topLevelItem(0);
  ASSERT_GE(leds->childCount(), 2);
  emit s.examplesColumn()->itemActivated(leds->child(1), 0);
  EXPECT_NE(s.editor()->toPlainText(), QStringLiteral("int main(void) { return 5; }\n"));
  auto *host = kit::SnackBarHost::of(&s);
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->currentText(), QStringLiteral("The example replaced your code"));
  s.session().undoLoad();  // what the notice's action does
  EXPECT_EQ(s.session().code(), "int main(void) { return 5; }\n");
  host->clear();
}

TEST(SandboxScreen, EditorColoursTextSetAsAWhole) {
  testApp();
  ui::sb::CodeEditor ed;
  ed.setPlainText("int x; // note\n");
  ed.show();
  QApplication::processEvents();
  // setPlainText runs with undo off; the comment must still get its own colour.
  const QTextBlock b = ed.document()->firstBlock();
  QColor keyword, comment;
  for (const QTextLayout::FormatRange &r : b.layout()->formats()) {
    if (r.start == 0) keyword = r.format.foreground().color();
    if (r.start == 7) comment = r.format.foreground().color();
  }
  EXPECT_TRUE(keyword.isValid());
  EXPECT_TRUE(comment.isValid());
  EXPECT_NE(keyword, comment);
  ed.setPlainText("// only a comment\n");
  QApplication::processEvents();
  EXPECT_FALSE(ed.document()->firstBlock().layout()->formats().isEmpty());
}
