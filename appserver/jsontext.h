#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kdr {

// A result already written as compact JSON. A method may return a QJsonObject, which
// converts, or write a large result itself with JsonWriter.
class JsonText
{
public:
    JsonText(const QJsonObject &object) : m_bytes(QJsonDocument(object).toJson(QJsonDocument::Compact)) {}
    static JsonText fromBytes(QByteArray json) { return JsonText(std::move(json)); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    explicit JsonText(QByteArray json) : m_bytes(std::move(json)) {}
    QByteArray m_bytes;
};

} // namespace kdr
