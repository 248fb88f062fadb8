#pragma once
// The reading screen of one section: the body block by block, the find bar, contents,
// read mark and bookmark, the moves to the neighbours, and the reading position, which
// is stored as a block index and resumed on the next visit.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/markdown.h"
#include "l10n/l10n.h"
#include "sandbox/examples/examples.h"

namespace content {
class Repository;
struct Section;
}  // namespace content
namespace reading {
struct MdContext;
class MdLabel;
class MiddleClickScroll;
}  // namespace reading
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace ui::screens {

// Whether a block shows its other-language twin beside it.
bool pairs(const content::MdBlock &block);

class SectionScreen : public QWidget {
  Q_OBJECT
 public:
  SectionScreen(content::Repository &repo, const content::Section &section, QWidget *parent = nullptr);
  ~SectionScreen() override;

  const content::Section &section() const { return section_; }
  // The reload key: language code, "/", and whether side-by-side reading applies.
  std::string reloadKey() const;
  // Loads again when the key changed (a change of language or of side-by-side).
  void reload();

  // ---- position ----
  void jumpTo(int index, std::function<void()> done = {});
  // Opens at the heading of a subsection ("8.4") instead of the stored reading position;
  // a number the section does not have opens it as usual. Call before the first load.
  void openAt(std::string subsection) { openAt_ = std::move(subsection); }
  void updateTop();
  void onScroll();
  int topIndex() const { return topIndex_; }
  double progress() const { return progress_; }
  bool loaded() const { return blocks_.has_value(); }
  const std::vector<content::MdBlock> &blocks() const { return *blocks_; }
  bool hasPairs() const { return pairBlocks_.has_value(); }
  // The view of block i in the reading list; null before the load.
  QWidget *itemAt(int i) const;
  QScrollArea *list() const { return scroll_; }
  bool wideLayout() const;

  // ---- tools ----
  std::optional<content::TocEntry> currentEntry() const;
  void openOther(const content::Section &section);
  void showToc();
  void openFind();
  void find(const QString &text);
  void step(int d);
  void closeFind();
  bool findOpen() const { return findOpen_; }
  const std::vector<int> &matches() const { return matches_; }
  int matchIndex() const { return matchIndex_; }
  QLineEdit *findField() const { return findField_; }
  QString counterText() const;
  void remark(std::optional<std::string> figure = std::nullopt, std::string quote = {});
  void toggleRead();
  void toggleBookmark();
  bool isRead() const { return read_; }
  bool isBookmarked() const { return bookmarked_; }
  // Opens the hint pop-over for a key; nothing for an unknown key.
  void showHint(const std::string &key);
  void onLink(const QString &target);
  const std::string &selection() const { return selection_; }

 protected:
  void resizeEvent(QResizeEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

 private:
  void load();
  void install(std::vector<content::MdBlock> blocks, std::optional<std::vector<content::MdBlock>> pair);
  void buildChrome();
  void refreshChrome();
  void buildList();
  QWidget *one(const content::MdBlock &block, bool labButtons, const reading::MdContext &ctx, QWidget *parent);
  void applyMarks();
  // Builds the views of the items near the view (and of items from..to).
  void ensureBuilt(int from = -1, int to = -2);
  void materialize(int i);
  // Jumps to block p twice (the views around it settle in between); `announce` offers
  // the way back to the top as a resumed reading position does.
  void resume(int p, bool announce = true);
  void labelMenu(reading::MdLabel *label, QPoint global);
  void selectionChanged(reading::MdLabel *label);
  void recheckSelection();
  void back();

  content::Repository &repo_;
  const content::Section &section_;
  int topIndex_ = 0;
  QTimer *saveTimer_;
  bool resumeDone_ = false;
  bool read_, bookmarked_;
  std::optional<std::vector<content::MdBlock>> blocks_, pairBlocks_;
  std::vector<int64_t> blockStarts_;
  int64_t totalChars_ = 1;
  std::vector<content::TocEntry> toc_;
  double progress_ = 0;
  std::optional<std::string> loadKey_;
  unsigned loadGen_ = 0;
  bool findOpen_ = false;
  std::string openAt_;
  std::vector<int> matches_;
  int matchIndex_ = -1;
  std::optional<std::vector<std::string>> plainTexts_;
  std::string selection_;
  bool selectionShown_ = false;
  bool scrollPending_ = false;
  std::vector<sandbox::SandboxExample> labs_;
  std::optional<QPoint> lastPointer_;
  bool builtWide_ = false;

  // views
  QStackedWidget *header_;
  QWidget *bar_ = nullptr, *findBar_ = nullptr;
  QLabel *title_ = nullptr, *caption_ = nullptr, *counter_ = nullptr;
  QLineEdit *findField_ = nullptr;
  QWidget *findPrev_ = nullptr, *findNext_ = nullptr, *findButton_ = nullptr, *bookmarkButton_ = nullptr;
  QWidget *labButton_ = nullptr;
  QProgressBar *line_;
  QStackedWidget *body_;
  QScrollArea *scroll_;
  QWidget *listContent_ = nullptr;
  std::vector<QWidget *> items_;
  std::vector<bool> built_;
  QWidget *readingBar_ = nullptr, *toTop_ = nullptr, *prev_ = nullptr, *next_ = nullptr;
  QPushButton *readMark_ = nullptr;
  QWidget *selectionPill_ = nullptr;
  std::unique_ptr<reading::MdContext> ctx_, pairCtx_, smallCtx_, headCtx_;
  reading::MiddleClickScroll *middle_ = nullptr;
};

}  // namespace ui::screens
