#pragma once

#include "core/export.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace kdr {

// The one reader of the settings files of host, server and tools. The whole file is read and
// checked at construction: a file that is too large, binary, not UTF-8, or has a line that is
// neither "[group]", "key=value", a comment (";" or "#") nor blank (as a file cut short
// often has) is refused with a message naming the file and the line, so a damaged file never
// passes for the defaults. Keys are "group/key", case-sensitive; a value is the text after
// "=", trimmed, up to a ";" that starts a comment, and may be written in double quotes (\" and
// \\ inside them, and ";" or "," kept).
//
// The typed readers throw kdr::Exception naming the file and the key and saying what to
// write. No message repeats a value of the file: any value may be a secret written in the
// wrong place.
class KDR_EXPORT IniFile
{
public:
    static constexpr qint64 maxBytes = 256 * 1024;

    explicit IniFile(const QString &path);

    const QString &fileName() const { return m_path; }
    bool contains(const QString &key) const { return m_values.contains(key); }
    // The value as written (quotes removed), or fallback when the key is absent.
    QString value(const QString &key, const QString &fallback = QString()) const;
    // "FILE (group/key)", for messages.
    QString source(const QString &key) const;

    // A present key must hold a non-empty value.
    QString text(const QString &key, const QString &fallback) const;
    int number(const QString &key, int fallback, int min, int max) const;
    // true, 1, yes, sim / false, 0, no, não, nao; any case.
    bool flag(const QString &key, bool fallback) const;
    // Relative paths are read against the file's folder.
    QString path(const QString &key, const QString &fallback) const;
    // Comma-separated; empty items are dropped, so an empty value is the empty list.
    QStringList paths(const QString &key, const QStringList &fallback) const;

private:
    void parse(const QString &text);
    QString absolute(const QString &p) const;

    QString m_path;
    QHash<QString, QString> m_raw; // the text after "=", trimmed, quotes kept (for lists)
    QHash<QString, QString> m_values;
};

} // namespace kdr
