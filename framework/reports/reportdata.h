#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace kdr {

// The rows a report query returned, in the result's own column order.
struct ReportData
{
    QStringList columnNames;
    QVector<QVariantList> rows;

    // Index of a result column by name, ignoring case (engines differ in how they case
    // unquoted names); -1 when absent.
    int columnIndex(const QString &name) const;
};

} // namespace kdr
