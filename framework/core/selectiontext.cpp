/*
 * Converts lists of keys to and from a JSON text, and words a selection for display. encode() and
 * decode() are inverses, with the empty list as the empty text. describe() tries the fullest
 * wording first and falls back to shorter ones, leaving the caller's fits to decide what has room.
 */
#include "core/selectiontext.h"

#include "core/exception.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>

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
    // Valid JSON of another kind, such as an object, is refused too. The message quotes at most 80
    // characters of the text.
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

namespace {

QString brazilian(qsizetype number)
{
    // Fixed to Brazil, so the digit grouping does not follow the default locale.
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    return brazil.toString(number);
}

} // namespace

QString countText(qsizetype count, const QString &one, const QString &many)
{
    // Zero takes the plural; 1234 with "%n escolhidas" gives "1.234 escolhidas".
    return QString(count == 1 ? one : many).replace(QLatin1String("%n"), brazilian(count));
}

QString describe(const QStringList &items, const QStringList &longItems, const QString &count,
                 const std::function<bool(const QString &)> &fits)
{
    const QString comma = QStringLiteral(", ");
    // Long items equal to the short ones are skipped, as they would only repeat the attempt below.
    if (longItems.size() == items.size() && longItems != items) {
        const QString all = longItems.join(comma);
        if (fits(all))
            return all;
    }
    const QString all = items.join(comma);
    if (fits(all))
        return all;
    // The longest run of whole items that fits with what is left: found by halving, since
    // a run only grows wider as it grows longer.
    const auto shortened = [&](qsizetype shown) {
        return QCoreApplication::translate("kdr::SelectionText", "%1: %2 e mais %3")
            .arg(count, items.mid(0, shown).join(comma), brazilian(items.size() - shown));
    };
    qsizetype low = 0;
    // The full list has already failed, so at least one item is left over. With 22 items the
    // search covers 0 to 21 and tries 11 first.
    qsizetype high = items.size() - 1;
    while (low < high) {
        // Rounded up so that low = mid always advances; with low 0 and high 1, rounding down would
        // try 0 forever.
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(shortened(mid)))
            low = mid;
        else
            high = mid - 1;
    }
    // low at 0 means no item fitted beside the count, which is then returned without asking fits.
    return low > 0 ? shortened(low) : count;
}

} // namespace kdr::SelectionText
