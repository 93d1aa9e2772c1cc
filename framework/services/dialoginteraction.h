#pragma once

#include "vcl/interaction.h"

namespace kdr {

// The host's interaction: real dialogs.
class DialogInteraction : public Interaction
{
public:
    void showError(const QString &text) override;
    bool pickList(QAbstractItemModel *model, int keyColumn, const QList<int> &visibleColumns, const QString &title,
                  const QString &emptyText, QStringList &keys) override;
    int pickOne(QAbstractItemModel *model, const QList<int> &visibleColumns, const QString &title) override;
    void startBusy(QWidget *over, int kind) override;
    void stopBusy() override;
};

} // namespace kdr
