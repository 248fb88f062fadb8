#pragma once
// Material Design icons, drawn from the icon font and looked up by name.
#include <QFont>
#include <QString>
#include <QToolButton>
#include <string_view>

namespace kit {

// The glyph of a named icon ("close", "content_copy"); empty when the name is unknown.
QString iconGlyph(std::string_view name);
// The icon font family (loaded once from the system's font package).
QString iconFamily();
QFont iconFont(int pixelSize);

// A round, flat button showing one icon.
class IconButton : public QToolButton {
  Q_OBJECT
 public:
  explicit IconButton(std::string_view icon, const QString &tooltip = {}, QWidget *parent = nullptr);
  void setIconName(std::string_view icon);
};

}  // namespace kit
