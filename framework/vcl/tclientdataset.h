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

    // The packet as JSON; one taken as a DataPacket is written out again on each call.
    QJsonObject Data() const;
    // Refuses, with an error naming the column, a packet that lacks a persistent field's
    // column or carries it with another type or a larger size; the data set then keeps what
    // it held.
    void setData(const QJsonObject &packet);
    // The same for a packet already decoded (RpcClient decodes an answer's packet straight
    // into one): the data set holds it as it is, without another copy of the rows.
    void setData(const DataPacket &packet);

private:
    void take(const DataPacket &packet, const QJsonObject &json);

    QJsonObject m_json; // the packet as given, when it came as JSON
    DataPacket m_data;
    QStringList m_aggregates;
};

} // namespace kdr
