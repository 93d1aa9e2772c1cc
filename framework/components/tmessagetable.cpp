/*
 * Looks up a message by scanning the lines in order; the first line with a matching key wins.
 */
#include "components/tmessagetable.h"

#include <QLoggingCategory>

namespace kdr {

namespace {
Q_LOGGING_CATEGORY(lcMessages, "kdr.forms")
}

TMessageTable::TMessageTable(QObject *parent) : QObject(parent) {}

QString TMessageTable::Text(const QString &key) const
{
    for (const QString &line : m_messages) {
        // Only the first bar separates, so "K|a|b" gives "a|b"; a line without one is skipped.
        const int bar = line.indexOf(QLatin1Char('|'));
        if (bar >= 0 && QStringView(line).left(bar).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(bar + 1);
    }
    qCWarning(lcMessages) << "message table" << objectName() << "has no line for key" << key;
    return QString();
}

} // namespace kdr
