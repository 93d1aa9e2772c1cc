#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

class QWidget;
class QObject;

namespace kdr {

// The properties every control shares (position, size, tab order, colour, font, ...). They
// are applied to the Qt widget and kept under their own names, so a definition reads back.
namespace ControlProperties {

bool isControlProperty(const QString &name);
// Throws kdr::Exception when the value does not fit the property.
void apply(QWidget *w, const QString &name, const QVariant &value);
QVariant read(const QObject *o, const QString &name);

// Colour names of the definitions ("clInfoBk", "clMenu", "clBlue", ...) or "#rrggbb".
QColor colorFromName(const QString &name, bool *ok = nullptr);

} // namespace ControlProperties
} // namespace kdr
