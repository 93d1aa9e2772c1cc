#pragma once

#include "jsontext.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace kdr {

// A named object a connection opens and then calls. Its methods take the positional
// arguments of the request and return the result object, or throw RpcError.
class ServerObject
{
public:
    using Handler = std::function<JsonText(const QJsonArray &params)>;

    explicit ServerObject(QString name);
    virtual ~ServerObject();
    ServerObject(const ServerObject &) = delete;
    ServerObject &operator=(const ServerObject &) = delete;

    const QString &name() const { return m_name; }

    // Throws RpcError(MethodNotFound) for a method the object does not have.
    JsonText invoke(const QString &method, const QJsonArray &params) const;

protected:
    void addMethod(const QString &method, Handler handler);

private:
    QString m_name;
    QHash<QString, Handler> m_methods;
};

} // namespace kdr
