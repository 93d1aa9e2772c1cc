/*
 * Builds the Portuguese phrases that tell how many items are picked, which ones, and why a change
 * undid the pick. The caller's PickNoun supplies the noun and its gender, while the participle is
 * chosen here to agree with both gender and number. The functions keep no state; labelsOf()
 * prepares the names that full() can list, both cut to ShownNames.
 */
#include "components/picksummary.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QHash>
#include <QLocale>

namespace kdr::PickSummary {

namespace {

QString chosen(int count, const PickNoun &noun)
{
    if (noun.feminine)
        return count == 1 ? QCoreApplication::translate("kdr::PickSummary", "escolhida") : QCoreApplication::translate("kdr::PickSummary", "escolhidas");
    return count == 1 ? QCoreApplication::translate("kdr::PickSummary", "escolhido") : QCoreApplication::translate("kdr::PickSummary", "escolhidos");
}

} // namespace

// Only exactly 1 takes the singular, so 0 gives "0 companhias" here, where brief() and full()
// return nothing.
QString counted(int count, const PickNoun &noun)
{
    return QStringLiteral("%1 %2").arg(QLocale().toString(count), count == 1 ? noun.singular : noun.plural);
}

QString brief(int count, const PickNoun &noun)
{
    if (count <= 0)
        return {};
    return QStringLiteral("%1 %2").arg(QLocale().toString(count), chosen(count, noun));
}

QString full(int count, const PickNoun &noun, const QStringList &names)
{
    if (count <= 0)
        return {};
    QString text = QStringLiteral("%1 %2").arg(counted(count, noun), chosen(count, noun));
    const QStringList shown = names.mid(0, ShownNames);
    if (shown.isEmpty())
        return text;
    text += QStringLiteral(": ") + shown.join(QStringLiteral(", "));
    // The rest is measured against the names shown, not the names given: count 7 with five names
    // shown ends in "e mais 2", and with only three names in "e mais 4".
    if (count > shown.size())
        text += QCoreApplication::translate("kdr::PickSummary", " e mais %1").arg(QLocale().toString(count - int(shown.size())));
    return text;
}

// Handles one or two picks: from two on, the first two entries are named.
QString undone(const QStringList &picks, const QString &reason)
{
    if (picks.isEmpty())
        return {};
    if (picks.size() == 1)
        return QCoreApplication::translate("kdr::PickSummary", "A escolha de %1 foi desfeita porque %2. Escolha de novo pelo botão ao lado de Lista.")
            .arg(picks.first(), reason);
    return QCoreApplication::translate("kdr::PickSummary", "As escolhas de %1 e de %2 foram desfeitas porque %3. Escolha de novo pelos botões ao lado de Lista.")
        .arg(picks.at(0), picks.at(1), reason);
}

QStringList labelsOf(const QStringList &keys, const QAbstractItemModel *model, int keyColumn,
                     const std::function<QString(int row)> &label)
{
    const QStringList wanted = keys.mid(0, ShownNames);
    QHash<QString, QString> found;
    if (model && keyColumn >= 0) {
        // Stops as soon as every wanted key has a label. The first row with a key wins, and a key
        // listed twice in wanted makes the scan run through all rows.
        for (int row = 0; row < model->rowCount() && found.size() < wanted.size(); ++row) {
            const QString key = model->index(row, keyColumn).data().toString();
            if (wanted.contains(key) && !found.contains(key))
                found.insert(key, label(row));
        }
    }
    QStringList labels;
    // Walking wanted instead of the rows keeps the order of the keys. Keys are compared untrimmed
    // and trimmed only for display.
    for (const QString &key : wanted)
        labels << found.value(key, key.trimmed());
    return labels;
}

} // namespace kdr::PickSummary
