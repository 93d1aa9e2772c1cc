#pragma once

#include "core/exception.h"

namespace kdr {

// A request the server refuses: the JSON-RPC error code and the Portuguese text that
// goes back in the error object.
class RpcError : public Exception
{
public:
    RpcError(int code, QString message) : Exception(std::move(message)), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

} // namespace kdr
