#pragma once

#include "core/export.h"
#include "vcl/dataset.h"

#include <QJsonObject>

namespace kdr {

// A data set filled from a data packet: {"fields": [{"name", "type", "size", "fixed"}...],
// "rows": [[...], ...]}. Persistent fields must find their column in the packet.
class KDR_EXPORT TClientDataSet : public TDataSet
{
    Q_OBJECT
    Q_PROPERTY(QStringList Aggregates MEMBER m_aggregates)
public:
    explicit TClientDataSet(QObject *parent = nullptr);

    QJsonObject Data() const { return m_packet; }
    // Refuses, with an error naming the column, a packet that lacks a persistent field's
    // column or carries it with another type or a larger size; the data set then keeps what
    // it held.
    void setData(const QJsonObject &packet);

private:
    QJsonObject m_packet;
    QStringList m_aggregates;
};

} // namespace kdr
