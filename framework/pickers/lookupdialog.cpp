/*
 * Runs a modal lookup in which the user types to narrow a list and takes one row. The caller's
 * model sits behind a PickFilterModel that the table shows; typed text goes to applyFilter(),
 * which re-filters, restores a current row and refreshes the OK button and the no-match line. The
 * pick is not stored anywhere: it is the table's current index, translated back to a source row
 * when asked for. OK and double click both end in accept(), which refuses to close without such a
 * row.
 */
#include "pickers/lookupdialog.h"

#include "pickers/pickerkeyrouter.h"
#include "pickers/pickerview.h"
#include "pickers/pickfiltermodel.h"

#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kdr {

LookupDialog::LookupDialog(QAbstractItemModel *source, const QList<int> &visibleColumns, const QString &title,
                           QWidget *parent)
    : QDialog(parent)
{
    // The filter model has to exist before buildUi(), which hands it to the table, and the source
    // goes in first so that applyColumns() can count real columns.
    m_model = new PickFilterModel(this);
    m_model->setSourceModel(source);
    buildUi(title);
    if (source) {
        // Only the columns on screen are searched, so a row never matches because of text the user
        // can't see.
        m_model->setSearchColumns(PickerView::shownColumns(source->columnCount(), visibleColumns));
        const int firstColumn = PickerView::applyColumns(m_view, visibleColumns);
        m_keys = new PickerKeyRouter(m_filter, m_view, this);
        m_keys->setFirstColumn(firstColumn);
        m_keys->ensureCurrentRow();
    }
    // Connected last: the current row set above raises no signal here, which is why the OK button
    // is brought up to date by hand.
    connectControls();
    updateOkButton();
}

// Proxy and source rows differ once a filter is on: if only source row 7 matches, the current
// index is proxy row 0 and this returns 7.
int LookupDialog::pickedRow() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? m_model->mapToSource(current).row() : -1;
}

int LookupDialog::pickRow(QAbstractItemModel *source, const QList<int> &visibleColumns, const QString &title,
                          QWidget *parent)
{
    LookupDialog dialog(source, visibleColumns, title, parent);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    // The dialog is still alive here, so its table and proxy can still translate the index;
    // accept() has made sure that there is a row.
    return dialog.pickedRow();
}

void LookupDialog::accept()
{
    // Enter on a filter that matches nothing keeps the dialog open rather than pick nothing.
    if (pickedRow() < 0)
        return;
    QDialog::accept();
}

void LookupDialog::buildUi(const QString &title)
{
    setWindowTitle(title);
    setAccessibleName(title);
    resize(560, 420);

    QLabel *heading = PickerView::createHeading(title, this);

    m_filter = new QLineEdit(this);
    m_filter->setPlaceholderText(tr("Digite para filtrar"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(tr("Filtro da lista"));

    m_noMatch = PickerView::createNoMatch(this);

    m_view = PickerView::createList(this);
    m_view->setModel(m_model);
    m_view->setAccessibleName(tr("Lista para escolher"));
    m_view->setAccessibleDescription(tr("Enter ou duplo clique escolhe a linha atual"));

    m_buttons = PickerView::createButtons(this);
    QPushButton *ok = m_buttons->button(QDialogButtonBox::Ok);
    QPushButton *cancel = m_buttons->button(QDialogButtonBox::Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_filter);
    layout->addWidget(m_noMatch);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_buttons);

    setTabOrder(m_filter, m_view);
    setTabOrder(m_view, ok);
    setTabOrder(ok, cancel);
    m_filter->setFocus();
}

void LookupDialog::connectControls()
{
    connect(m_filter, &QLineEdit::textChanged, this, &LookupDialog::applyFilter);
    connect(m_view, &QAbstractItemView::doubleClicked, this, &LookupDialog::pickIndex);
    // Setting a model gives the view a new selection model, so this connection is only valid after
    // buildUi() has called setModel().
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &LookupDialog::updateOkButton);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &LookupDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The order matters: filtering may remove the current row, ensureCurrentRow() then chooses one
// among the rows left, and only after that does the OK button see the right answer.
void LookupDialog::applyFilter(const QString &text)
{
    m_model->setFilterText(text);
    // Without a source there is no key router.
    if (m_keys)
        m_keys->ensureCurrentRow();
    updateOkButton();
    const int allRows = m_model->sourceModel() ? m_model->sourceModel()->rowCount() : 0;
    PickerView::showNoMatch(m_noMatch, m_model->rowCount(), allRows, text, false);
}

void LookupDialog::updateOkButton()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(pickedRow() >= 0);
}

void LookupDialog::pickIndex(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // accept() reads the pick from the current index, so the clicked row has to be made current
    // first.
    m_view->setCurrentIndex(index);
    accept();
}

} // namespace kdr
