#pragma once

#include "core/exception.h"

#include <QJsonObject>

namespace kdr {

// A request the server refuses: the JSON-RPC error code and the Portuguese text that
// goes back in the error object, with its "data" when there is any.
class RpcError : public Exception
{
public:
    RpcError(int code, QString message, QJsonObject data = {})
        : Exception(std::move(message)), m_code(code), m_data(std::move(data))
    {
    }
    int code() const noexcept { return m_code; }
    const QJsonObject &data() const noexcept { return m_data; }

private:
    int m_code;
    QJsonObject m_data;
};

} // namespace kdr
