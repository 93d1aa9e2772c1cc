/*
 * Runs a modal list in which the user marks rows of a table model, and on OK hands back the keys
 * of the marked rows. The view, the filter box, the buttons and the shortcuts act on one proxy
 * over the source, and the marks are kept in that proxy. Typing, marking, pasting and sorting go
 * to the proxy first, and then the labels, notices and spoken messages are brought up to date from
 * it. The constructor's order matters: the widgets come before the columns, the key router and the
 * connections that use them. Key presses arrive by two roads, the event filter on the filter box
 * and the list, and the dialog's own handler for what the other controls leave.
 */
#include "pickers/picklistdialog.h"

#include "pickers/pickeraccessibility.h"
#include "pickers/pickerkeyrouter.h"
#include "pickers/pickerview.h"
#include "pickers/pickfiltermodel.h"
#include "vcl/accessibility.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kdr {

PickListDialog::PickListDialog(QAbstractItemModel *source, int keyColumn, const QList<int> &visibleColumns,
                               const QString &title, const QString &emptyText, const QStringList &preselectedKeys,
                               QWidget *parent)
    : QDialog(parent)
    , m_source(source)
    , m_keyColumn(keyColumn)
{
    // The proxy gets its key column and source before anything is marked, since marks are held by
    // source row and found by key.
    m_model = new PickFilterModel(this);
    m_model->setKeyColumn(keyColumn);
    m_model->setSourceModel(source);
    buildUi(title, emptyText);
    setUpColumns(visibleColumns);
    // Runs before connectControls, so marking here does not reach updateCount through the signal;
    // the direct call below writes the first count.
    m_model->markKeys(preselectedKeys);
    m_keys = new PickerKeyRouter(m_filter, m_view, this);
    // Read after setUpColumns has chosen the check column; before that it would still be -1.
    m_keys->setFirstColumn(m_model->checkColumn());
    connectControls();
    updateCount();
    // A null source and one without rows end in the same empty state.
    if (!source || source->rowCount() == 0)
        showEmptyState();
}

QStringList PickListDialog::selectedKeys() const
{
    return m_model->markedKeys();
}

bool PickListDialog::pick(QAbstractItemModel *source, int keyColumn, const QList<int> &visibleColumns,
                          const QString &title, const QString &emptyText, QStringList &keys, QWidget *parent,
                          const PasteRule &paste)
{
    PickListDialog dialog(source, keyColumn, visibleColumns, title, emptyText, keys, parent);
    // The rule is read when a paste happens, so setting it after construction and before exec() is
    // early enough.
    dialog.setPasteRule(paste);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The marks go away with the dialog on return, so the keys are taken out here.
    keys = dialog.selectedKeys();
    return true;
}

void PickListDialog::buildUi(const QString &title, const QString &emptyText)
{
    setWindowTitle(title);
    setAccessibleName(title);
    resize(560, 480);

    m_heading = PickerView::createHeading(title, this);

    m_filter = new QLineEdit(this);
    m_filter->setPlaceholderText(tr("Digite para filtrar"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(tr("Filtro da lista"));

    m_onlyMarked = new QCheckBox(tr("&Somente marcados"), this);
    m_onlyMarked->setObjectName(QStringLiteral("onlyMarked"));
    m_onlyMarked->setAccessibleName(tr("Somente marcados"));
    m_onlyMarked->setToolTip(tr("Mostra só as linhas marcadas (Alt+S)"));

    m_view = PickerView::createList(this);
    m_view->setModel(m_model);
    PickerAccessibility::reportMarks(m_view);
    m_view->setAccessibleName(tr("Lista para marcar"));
    m_view->setAccessibleDescription(tr("Espaço marca ou desmarca a linha atual"));

    m_noMatch = PickerView::createNoMatch(this);

    m_emptyLabel = new QLabel(emptyText, this);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setAccessibleName(emptyText);
    m_emptyLabel->hide();

    m_markAll = new QPushButton(tr("Marcar todos"), this);
    m_markAll->setAccessibleName(tr("Marcar todos"));
    m_markAll->setToolTip(tr("Marca as linhas mostradas (Ctrl+A)"));
    m_unmarkAll = new QPushButton(tr("Desmarcar todos"), this);
    m_unmarkAll->setAccessibleName(tr("Desmarcar todos"));
    m_unmarkAll->setToolTip(tr("Desmarca as linhas mostradas (Ctrl+Shift+A)"));
    // Enter always confirms, whichever control has the focus.
    m_markAll->setAutoDefault(false);
    m_unmarkAll->setAutoDefault(false);

    m_count = new QLabel(this);
    PickerAccessibility::makeLiveText(m_count, tr("Quantidade marcada"));

    m_pasteNotice = new QLabel(this);
    m_pasteNotice->setObjectName(QStringLiteral("pasteNotice"));
    m_pasteNotice->setWordWrap(true);
    PickerAccessibility::makeLiveText(m_pasteNotice, tr("Resultado da lista colada"));
    // Stays hidden until pasteKeys has something to say, so it takes no height from the list.
    m_pasteNotice->hide();
    m_view->setToolTip(tr("Ctrl+V marca as linhas de uma lista colada"));

    m_buttons = PickerView::createButtons(this);
    QPushButton *ok = m_buttons->button(QDialogButtonBox::Ok);
    QPushButton *cancel = m_buttons->button(QDialogButtonBox::Cancel);

    auto *markRow = new QHBoxLayout;
    markRow->addWidget(m_onlyMarked);
    markRow->addSpacing(8);
    markRow->addWidget(m_markAll);
    markRow->addWidget(m_unmarkAll);
    markRow->addStretch();
    markRow->addWidget(m_count);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_filter);
    layout->addWidget(m_noMatch);
    // The list and the empty label share the same stretch; showEmptyState swaps one for the other,
    // and the one on show fills the spare height.
    layout->addWidget(m_view, 1);
    layout->addWidget(m_emptyLabel, 1);
    layout->addLayout(markRow);
    layout->addWidget(m_pasteNotice);
    layout->addWidget(m_buttons);

    // Set by hand because Qt would follow the order of creation, which has the check box before
    // the list.
    setTabOrder(m_filter, m_view);
    setTabOrder(m_view, m_onlyMarked);
    setTabOrder(m_onlyMarked, m_markAll);
    setTabOrder(m_markAll, m_unmarkAll);
    setTabOrder(m_unmarkAll, ok);
    setTabOrder(ok, cancel);
    m_filter->setFocus();
}

void PickListDialog::setUpColumns(const QList<int> &visibleColumns)
{
    if (!m_source)
        return;
    const QList<int> shown = PickerView::shownColumns(m_source->columnCount(), visibleColumns);
    // Limits the search to the columns on screen, so a row does not turn up for text the user
    // cannot see.
    m_model->setSearchColumns(shown);
    // The mark sits in the first shown column instead of one of its own: with shown {2, 0} it goes
    // to source column 2. With nothing shown, -1 leaves the list without marks to see.
    m_model->setCheckColumn(shown.isEmpty() ? -1 : shown.first());
    PickerView::applyColumns(m_view, visibleColumns);
    // The rows come in the source's order; a click on a column head orders them by it.
    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionsClickable(true);
    // Nothing is sorted yet, so an arrow would mislead; sortBy turns it on at the first click.
    header->setSortIndicatorShown(false);
    header->setToolTip(tr("Clique no título de uma coluna para ordenar por ela"));
}

void PickListDialog::connectControls()
{
    connect(m_filter, &QLineEdit::textChanged, this, &PickListDialog::applyFilter);
    connect(m_onlyMarked, &QCheckBox::toggled, this, [this](bool on) {
        m_model->setOnlyMarked(on);
        m_keys->ensureCurrentRow();
        updateNoMatch();
        Accessibility::announce(this, (on ? tr("Linhas mostradas: %1, só as marcadas") : tr("Linhas mostradas: %1, todas"))
                                          .arg(QLocale().toString(m_model->rowCount())));
    });
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, &PickListDialog::sortBy);
    connect(m_markAll, &QPushButton::clicked, this, [this] { markShown(true); });
    connect(m_unmarkAll, &QPushButton::clicked, this, [this] { markShown(false); });
    // Within one thread the slot runs during the emit, which lets markShown and toggleCurrentRow
    // read the new count from the label right after changing marks.
    connect(m_model, &PickFilterModel::markedCountChanged, this, &PickListDialog::updateCount);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_filter->installEventFilter(this);
    m_view->installEventFilter(this);
}

void PickListDialog::showEmptyState()
{
    // Hiding the view also switches off Ctrl+A and Ctrl+V, because handleMarkKeys and handlePaste
    // test whether it is hidden.
    for (QWidget *w : {static_cast<QWidget *>(m_filter), static_cast<QWidget *>(m_onlyMarked),
                       static_cast<QWidget *>(m_view),
                       static_cast<QWidget *>(m_markAll), static_cast<QWidget *>(m_unmarkAll),
                       static_cast<QWidget *>(m_count)})
        w->hide();
    m_emptyLabel->show();
    // The filter box that had the focus is now hidden. OK still accepts, and with no rows the pick
    // is an empty list.
    m_buttons->button(QDialogButtonBox::Ok)->setFocus();
}

void PickListDialog::applyFilter(const QString &text)
{
    m_model->setFilterText(text);
    // Must follow the filter change, which may have taken the current row off the list.
    m_keys->ensureCurrentRow();
    updateNoMatch();
}

void PickListDialog::updateNoMatch()
{
    PickerView::showNoMatch(m_noMatch, m_model->rowCount(), m_model->sourceRowCount(), m_filter->text(),
                            m_onlyMarked->isChecked());
}

void PickListDialog::updateCount()
{
    // Both numbers count source rows, whatever the filter shows: 3 marks in a list of 500 read "3
    // de 500 marcados" even when 10 rows are on screen.
    const QLocale locale;
    m_count->setText(tr("%1 de %2 marcados")
                         .arg(locale.toString(m_model->markedCount()), locale.toString(m_model->sourceRowCount())));
}

void PickListDialog::markShown(bool on)
{
    m_model->markShown(on);
    // Can be read after the marking, because rows unmarked under "Somente marcados" stay until the
    // filter changes. With 10 of 500 rows shown and 3 others already marked, the message says 10
    // and then "13 de 500 marcados".
    const QString shown = QLocale().toString(m_model->rowCount());
    Accessibility::announce(this, (on ? tr("Linhas mostradas marcadas: %1. %2") : tr("Linhas mostradas desmarcadas: %1. %2"))
                                      .arg(shown, m_count->text()));
}

bool PickListDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Caught before the widget sees them, since a line edit would use Ctrl+A to select its text
    // and Ctrl+V to paste into it.
    if (handleMarkKeys(key) || handlePaste(key))
        return true;
    // Space toggles in the list alone; in the filter box it has to remain a typed character.
    if (watched == m_view && key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
        toggleCurrentRow();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PickListDialog::keyPressEvent(QKeyEvent *event)
{
    // Keys the focused button did not want: the mark shortcuts, or typing for the filter.
    if (handleMarkKeys(event) || handlePaste(event) || (m_keys && m_keys->feedFilter(event)))
        return;
    // What is left goes to the base class, which closes on Esc and presses the default button on
    // Enter.
    QDialog::keyPressEvent(event);
}

bool PickListDialog::handleMarkKeys(QKeyEvent *event)
{
    if (event->key() != Qt::Key_A || m_view->isHidden())
        return false;
    // Drops the keypad flag so the exact comparisons below hold. Ctrl+Alt+A matches neither and is
    // passed on.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier)
        markShown(true);
    else if (mods == (Qt::ControlModifier | Qt::ShiftModifier))
        markShown(false);
    else
        return false;
    return true;
}

bool PickListDialog::handlePaste(QKeyEvent *event)
{
    // Asks for the platform's paste shortcut rather than Ctrl+V, so its other bindings work too.
    if (!event->matches(QKeySequence::Paste) || m_view->isHidden())
        return false;
    if (const QClipboard *clipboard = QGuiApplication::clipboard())
        pasteKeys(clipboard->text());
    // Consumed even when the clipboard has no text, so the key does not go on to the filter box.
    return true;
}

void PickListDialog::pasteKeys(const QString &text)
{
    const QStringList keys = PastedKeys::split(text);
    // A negative column in the rule means the picker's own key column.
    const int column = m_paste.column >= 0 ? m_paste.column : m_keyColumn;
    const PickFilterModel::PasteResult result = m_model->markPasted(keys, column, m_paste.ignoreLeadingZeros);
    const QLocale locale;
    QString notice;
    // Tested first, because an empty list also matches no row and would get the vaguer message
    // below.
    if (keys.isEmpty())
        notice = tr("A lista colada não tem chaves. Copie as chaves separadas por linhas, vírgulas ou espaços.");
    else if (result.matched == 0)
        notice = tr("Nenhuma linha marcada pela lista colada.");
    else if (result.matched == 1)
        notice = tr("1 linha marcada pela lista colada.");
    else
        notice = tr("%1 linhas marcadas pela lista colada.").arg(locale.toString(result.matched));
    if (!result.missing.isEmpty()) {
        // Without the data behind the list all the picker knows is that the list lacks the key.
        const QHash<QString, QString> reasons =
            m_paste.explainMissing ? m_paste.explainMissing(result.missing) : QHash<QString, QString>();
        const QString unknown = m_paste.explainMissing ? tr("não cadastrada") : tr("não está na lista");
        // A long list would push the buttons off the screen; the first ones say enough.
        constexpr qsizetype shown = 20;
        // With 23 missing keys this gives 20 lines and a last one, "e mais 3".
        QStringList lines;
        for (const QString &key : result.missing.mid(0, shown))
            lines << tr("%1: %2").arg(key, reasons.value(key, unknown));
        if (result.missing.size() > shown)
            lines << tr("e mais %1").arg(locale.toString(result.missing.size() - shown));
        notice += QLatin1Char('\n')
                  + (result.missing.size() == 1 ? tr("Não encontrada na lista:")
                                                : tr("%1 não encontradas na lista:")
                                                      .arg(locale.toString(result.missing.size())))
                  + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    }
    // Replaces the notice of the paste before; the marks that paste made remain.
    m_pasteNotice->setText(notice);
    m_pasteNotice->show();
}

QString PickListDialog::pasteNotice() const
{
    return m_pasteNotice->text();
}

void PickListDialog::sortBy(int column)
{
    // The first click orders up, the next one down, and so on.
    QHeaderView *header = m_view->horizontalHeader();
    // Clicking column 2 three times gives ascending, descending, ascending; a click on column 5
    // then starts at ascending again.
    const Qt::SortOrder order = m_model->sortColumn() == column && m_model->sortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    m_model->sort(column, order);
    header->setSortIndicatorShown(true);
    // Takes the order just sorted by, so the arrow agrees with the rows whatever the header did to
    // it on the click.
    header->setSortIndicator(column, order);
    // Sorting moves the current row, perhaps out of sight, so the view follows it.
    if (m_view->currentIndex().isValid())
        m_view->scrollTo(m_view->currentIndex());
}

void PickListDialog::toggleCurrentRow()
{
    const QModelIndex current = m_view->currentIndex();
    // There is no current row when the filter leaves nothing.
    if (!current.isValid())
        return;
    // The current cell may be in another column, but the mark is held by the check column's cell.
    const QModelIndex mark = current.siblingAtColumn(m_model->checkColumn());
    m_model->toggle(mark);
    // The count label's changes are not read (a reader ignores a label's name changes).
    Accessibility::announce(this, tr("%1, %2")
                                      .arg(mark.data(Qt::CheckStateRole).toInt() == Qt::Checked ? tr("marcado")
                                                                                                 : tr("desmarcado"),
                                           m_count->text()));
}

} // namespace kdr
