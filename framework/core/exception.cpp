/*
 * Keeps each message twice: moved into m_message first, then converted from there for what().
 */
#include "core/exception.h"

namespace kdr {

Exception::Exception(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

Exception::~Exception() = default;

EAbort::EAbort() : Exception(QStringLiteral("Operação abortada.")) {}

EAbort::~EAbort() = default;

} // namespace kdr
