#pragma once

#include "core/export.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class QObject;
class QWidget;

namespace kdr {

class TForm;

// Builds a form from its definition documents: the base class's first, then each derived
// class's, which may change inherited components and add its own. Components are created
// by registered class name, properties set by name, events bound by name to the form's
// handlers. Anything unknown is an error at creation that names it.
class KDR_EXPORT FormReader
{
public:
    // The largest definition or overlay file read (4 MiB; the screen's is about 20 KiB): it is
    // read when its form is first made, and a larger file, or one that is no regular file, is
    // refused by its size or kind before it is read.
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    // Registers the definition (a resource or file path) of a form class.
    static void registerDefinition(const QString &className, const QString &path);
    // Registers a document applied right after that class's own definition (a translation,
    // say). It may only change properties of components that exist by then: creating one or
    // binding an event is an error. An empty path removes the overlay.
    static void registerOverlay(const QString &className, const QString &path);
    // Objects outside any form that definitions may refer to by name ("dtmSharedDb").
    static void registerGlobal(const QString &name, QObject *object);
    static QObject *global(const QString &name);

    // Applies the definitions of the form's class and its bases, base first, then binds the
    // form's component members.
    static void apply(TForm *form);
    // For tests and tools: applies one document to a form.
    static void applyDocument(TForm *form, const QJsonObject &doc, const QString &origin);

    // Reads back a property the way a definition sets it (common control properties included).
    static QVariant readProperty(const QObject *object, const QString &name);

private:
    static QJsonObject load(const QString &path);
};

} // namespace kdr
