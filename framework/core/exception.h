#pragma once

#include "core/export.h"

#include <QString>
#include <exception>

namespace kdr {

// The one error type the framework raises: it carries a message meant for the user,
// in the system's language, saying what failed and what to do.
class KDR_EXPORT Exception : public std::exception
{
public:
    explicit Exception(QString message);
    // Out of line, so the type's identity lives in the library alone and a catch in any module
    // matches it.
    ~Exception() override;
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The silent abort: the user has already been told (ShowError), so the event loop and the
// dispatch boundary end it without another message.
class KDR_EXPORT EAbort : public Exception
{
public:
    EAbort();
    ~EAbort() override;
};

} // namespace kdr
