#include "core/selectiontext.h"

#include "core/exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace kdr::SelectionText {

QString encode(const QStringList &keys)
{
    if (keys.isEmpty())
        return QString();
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact));
}

QStringList decode(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        throw Exception(QStringLiteral("Texto de seleção inválido (esperada uma lista JSON de chaves): %1")
                            .arg(text.left(80)));
    QStringList keys;
    const QJsonArray arr = doc.array();
    keys.reserve(arr.size());
    for (const QJsonValue &v : arr) {
        if (!v.isString())
            throw Exception(QStringLiteral("Texto de seleção inválido: toda chave deve ser um texto."));
        keys.append(v.toString());
    }
    return keys;
}

} // namespace kdr::SelectionText
