#pragma once
#include <QWidget>

namespace ui {

// The root view of the window. Screens are pushed onto it as they land.
class AppRoot : public QWidget {
  Q_OBJECT
 public:
  explicit AppRoot(QString dataDir, QWidget *parent = nullptr);
  const QString &dataDir() const { return dataDir_; }

 private:
  QString dataDir_;
};

}  // namespace ui
