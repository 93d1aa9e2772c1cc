#pragma once

#include "core/export.h"

#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemModel;

namespace kdr {

// The words that say what a pick holds and when a change undid it, agreeing in gender and
// number with what was picked: "2 companhias escolhidas: TRANS, LOGIS", "1 escolhida".
struct KDR_EXPORT PickNoun
{
    QString singular;  // "companhia"
    QString plural;    // "companhias"
    bool feminine = true;
};

namespace PickSummary {

// Names shown before "e mais N".
constexpr int ShownNames = 5;

// "2 escolhidas"; empty for nothing picked.
KDR_EXPORT QString brief(int count, const PickNoun &noun);
// "2 companhias escolhidas: TRANS, LOGIS", the first names and "e mais N"; empty for nothing.
KDR_EXPORT QString full(int count, const PickNoun &noun, const QStringList &names);
// "2 companhias" / "1 programação".
KDR_EXPORT QString counted(int count, const PickNoun &noun);
// What the status area says when a change emptied one or two picks (given as counted()),
// and why: "A escolha de 3 programações foi desfeita porque o período mudou. …".
KDR_EXPORT QString undone(const QStringList &picks, const QString &reason);
// The labels of the first keys (at most ShownNames) as rows of model show them: label(row)
// of the row whose keyColumn holds the key, the key itself where no row has it. Reads each
// row at most once.
KDR_EXPORT QStringList labelsOf(const QStringList &keys, const QAbstractItemModel *model, int keyColumn,
                                const std::function<QString(int row)> &label);

} // namespace PickSummary
} // namespace kdr
