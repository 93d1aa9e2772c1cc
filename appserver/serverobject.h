#pragma once

#include "jsontext.h"
#include "jsonwriter.h"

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
    // A method that writes its result into the answer itself, however long it is.
    using Writer = std::function<void(const QJsonArray &params, JsonWriter &out)>;

    explicit ServerObject(QString name);
    virtual ~ServerObject();
    ServerObject(const ServerObject &) = delete;
    ServerObject &operator=(const ServerObject &) = delete;

    const QString &name() const { return m_name; }

    // Writes the method's result; throws RpcError(MethodNotFound) for a method the object
    // does not have.
    void invoke(const QString &method, const QJsonArray &params, JsonWriter &out) const;

protected:
    void addMethod(const QString &method, Handler handler);
    void addWritingMethod(const QString &method, Writer writer);

private:
    QString m_name;
    QHash<QString, Writer> m_methods;
};

} // namespace kdr
