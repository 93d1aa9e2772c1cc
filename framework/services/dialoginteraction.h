#pragma once

#include "core/export.h"
#include "vcl/interaction.h"

namespace kdr {

// The host's interaction: real dialogs.
class KDR_EXPORT DialogInteraction : public Interaction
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
