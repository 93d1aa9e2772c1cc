#pragma once

#include "core/export.h"
#include "vcl/events.h"

#include <QObject>
#include <QStringList>

namespace kdr {

// A form's messages: lines of key, "|" and text; keys match without regard to case.
class KDR_EXPORT TMessageTable : public QObject, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QStringList Messages READ Messages WRITE setMessages)
public:
    explicit TMessageTable(QObject *parent = nullptr);
    QStringList Messages() const { return m_messages; }
    void setMessages(const QStringList &m) { m_messages = m; }
    // The text after the first "|" of the key's line; an empty text for a key the table lacks.
    QString Text(const QString &key) const;

private:
    QStringList m_messages;
};

} // namespace kdr
