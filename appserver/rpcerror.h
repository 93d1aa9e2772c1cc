#pragma once

#include "core/exception.h"

#include <QJsonObject>
#include <QString>

namespace kdr {

// A request the server refuses: the JSON-RPC error code, the Portuguese text that goes back
// in the error object and, where the code has several causes, its data naming the cause
// (net/servermessages.h), from which the client words it in the user's language.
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

// A client's name (of a method, an object) put back into an answer or the log: a short
// piece, on one line, so a megabyte of name or a forged line goes no further.
inline QString clientText(const QString &text)
{
    constexpr qsizetype shownChars = 40;
    QString shown;
    qsizetype taken = 0;
    for (; taken < text.size() && taken < shownChars; ++taken) {
        const QChar c = text.at(taken);
        if (c.isHighSurrogate() && taken + 1 >= shownChars)
            break; // half a character would not be valid text
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return taken < text.size() ? shown + QStringLiteral("...") : shown;
}

} // namespace kdr
