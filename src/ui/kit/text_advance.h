#pragma once
// A text's width in a font, kept: pictures and the scope draw the same labels every frame,
// and measuring one lays it out.
#include <QFont>
#include <QString>

namespace kit {

double textAdvance(const QFont &f, const QString &t);

}  // namespace kit
