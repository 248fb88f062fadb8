#pragma once
// One stack of screens with push, replace, pop and typed results. Modal sheets opened over
// it count as routes too: pop closes the top sheet first, as a tap outside it would.
#include <QPointer>
#include <QStackedWidget>
#include <any>
#include <functional>
#include <optional>
#include <vector>

namespace kit {

class Overlay;

class Navigator : public QStackedWidget {
  Q_OBJECT
 public:
  using ResultFn = std::function<void(std::any)>;

  explicit Navigator(QWidget *parent = nullptr);
  ~Navigator() override;

  // Shows page on top; onResult runs once with what pop gives when the page leaves.
  void push(QWidget *page, ResultFn onResult = {});
  template <class T>
  void pushFor(QWidget *page, std::function<void(std::optional<T>)> onResult) {
    push(page, [fn = std::move(onResult)](std::any r) {
      if (const T *v = std::any_cast<T>(&r))
        fn(*v);
      else
        fn(std::nullopt);
    });
  }
  // Puts page in place of the top page; the old page's opener gets an empty result.
  void replace(QWidget *page, ResultFn onResult = {});
  // Closes the top sheet, or else removes the top page (never the first one). A page
  // pushed over a sheet hides it until that page is popped.
  // False when there was nothing to pop.
  bool pop(std::any result = {});
  bool canPop() const;

  int depth() const { return static_cast<int>(routes_.size()); }
  QWidget *top() const;
  QWidget *pageAt(int i) const;

  // Sheets register themselves while they are open.
  void addOverlay(Overlay *sheet);
  void removeOverlay(Overlay *sheet);
  Overlay *topOverlay() const;

  // The nearest navigator that holds w; null when there is none.
  static Navigator *of(const QWidget *w);

 signals:
  void stackChanged();

 protected:
  bool focusNextPrevChild(bool next) override;

 private:
  struct Route {
    QPointer<QWidget> page;
    ResultFn onResult;
  };
  void removeTop(std::any result);
  std::vector<Route> routes_;
  struct Layer {
    QPointer<Overlay> sheet;
    int depth;  // the number of pages when it opened; shown only while that holds
  };
  void syncOverlays();
  std::vector<Layer> overlays_;
};

}  // namespace kit
