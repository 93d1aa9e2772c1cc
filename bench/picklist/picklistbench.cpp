// How the list picker holds up on a large data set. Each figure is the median of a few
// runs, given as a ratio to filling the same rows into a plain QStandardItemModel in
// this same run, so the numbers compare across machines. Goal: every ratio within 2.
//
//   bench_picklist [rows]      (default 100000; runs offscreen unless told otherwise)

#include "pickers/picklistdialog.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kColumns = 3;
constexpr int kRuns = 5;

struct Rows
{
    // Flat storage: row 2, column 1 sits at 2 * 3 + 1 = 7. at() hands out a reference into this
    // vector, so the cells must not change while one is in use.
    std::vector<QString> cells; // row-major, kColumns a row
    int count = 0;
    const QString &at(int row, int column) const { return cells[size_t(row) * kColumns + size_t(column)]; }
};

Rows makeRows(int count)
{
    static const char *const cities[] = {"São Paulo", "Curitiba", "Londrina", "João Pessoa", "Maringá", "Recife"};
    Rows rows;
    rows.count = count;
    rows.cells.reserve(size_t(count) * kColumns);
    for (int i = 0; i < count; ++i) {
        // Codes are padded to six digits, so 42 becomes "000042"; a number already longer keeps
        // all its digits.
        rows.cells.push_back(QString::number(i).rightJustified(6, QLatin1Char('0')));
        rows.cells.push_back(QStringLiteral("Serviço de manutenção %1").arg(i));
        // The cities repeat every six rows, so row 7 gets cities[1]. "São Paulo" falls on rows 0,
        // 6, 12 and so on: 16667 of 100000 rows for the "paulo" filter in runOn to find.
        rows.cells.push_back(QString::fromUtf8(cities[i % 6]));
    }
    return rows;
}

// Stands in for the product's data source: rows read straight from a data set in memory.
class RowsModel : public QAbstractTableModel
{
public:
    explicit RowsModel(const Rows &rows) : m_rows(rows) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows.count; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return m_rows.at(index.row(), index.column());
    }

private:
    // Held by reference, so the Rows must outlive the model; main declares them first for that
    // reason.
    const Rows &m_rows;
};

double medianMs(const std::function<double()> &run)
{
    // kRuns is odd, so the middle of the sorted times is a real measurement: index 2 of 5, the
    // third fastest.
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i)
        times.push_back(run());
    std::sort(times.begin(), times.end());
    return times[kRuns / 2];
}

double fillStandardModel(const Rows &rows)
{
    QElapsedTimer timer;
    timer.start();
    QStandardItemModel model(0, kColumns);
    for (int r = 0; r < rows.count; ++r) {
        QList<QStandardItem *> items;
        for (int c = 0; c < kColumns; ++c)
            items.append(new QStandardItem(rows.at(r, c)));
        model.appendRow(items);
    }
    // The figure is worked out before the locals are destroyed, so freeing the model and its items
    // is not counted. openDialog leaves out the dialog's teardown in the same way.
    return timer.nsecsElapsed() / 1e6;
}

void paintNow(QWidget &w)
{
    // Pending show, layout and posted events are handled first, then repaint() paints before
    // returning, where update() would only queue the painting and let it slip past the timer.
    QCoreApplication::processEvents();
    w.repaint();
}

struct Dialog
{
    explicit Dialog(QAbstractItemModel *model)
        : dialog(model, 0, {0, 1, 2}, QStringLiteral("Serviços"), QStringLiteral("Nenhum serviço"), {})
    {
    }
    kdr::PickListDialog dialog;
    // Both accessors search the dialog's descendants by type and return the first match, or null
    // if there is none.
    QLineEdit *filter() { return dialog.findChild<QLineEdit *>(); }
    QTableView *list() { return dialog.findChild<QTableView *>(); }
};

double openDialog(QAbstractItemModel *model)
{
    QElapsedTimer timer;
    timer.start();
    Dialog d(model);
    d.dialog.show();
    paintNow(d.dialog);
    return timer.nsecsElapsed() / 1e6;
}

double typeFilterKey(QAbstractItemModel *model)
{
    Dialog d(model);
    d.dialog.show();
    paintNow(d.dialog);
    // The clock starts once the dialog is open and painted, so only the key press, the events it
    // posts and the repaint are timed.
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(d.filter(), Qt::Key_7);
    paintNow(d.dialog);
    return timer.nsecsElapsed() / 1e6;
}

double markAll(QAbstractItemModel *model, const QString &filter)
{
    Dialog d(model);
    // Set before the first paint, so the filtering stays outside the timed part. A null filter
    // leaves the field empty.
    d.filter()->setText(filter);
    d.dialog.show();
    paintNow(d.dialog);
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(d.list(), Qt::Key_A, Qt::ControlModifier);
    paintNow(d.dialog);
    // Taken before selectedKeys() is called, so the check below adds nothing to the figure.
    const double ms = timer.nsecsElapsed() / 1e6;
    if (d.dialog.selectedKeys().isEmpty())
        std::fprintf(stderr, "mark all marked nothing\n");
    return ms;
}

double sortByHead(QAbstractItemModel *model)
{
    Dialog d(model);
    d.dialog.show();
    paintNow(d.dialog);
    QHeaderView *header = d.list()->horizontalHeader();
    // A point 5 pixels inside the left edge of section 1, at half height. It is in viewport
    // coordinates, which is why the click goes to header->viewport().
    const QPoint at(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    paintNow(d.dialog);
    return timer.nsecsElapsed() / 1e6;
}

void report(const char *what, double ms, double baseline)
{
    // The unrounded ratio is tested, so 2.004 prints as 2.00x and still counts as over the goal.
    const double ratio = ms / baseline;
    std::printf("  %-44s %9.1f ms   %5.2fx  %s\n", what, ms, ratio, ratio <= 2.0 ? "ok" : "OVER GOAL");
}

void runOn(const char *sourceName, QAbstractItemModel *model, double baseline)
{
    std::printf("source: %s\n", sourceName);
    // Every timed call builds a Dialog of its own, while all of them share the one source model.
    report("open (construct + show + first paint)", medianMs([&] { return openDialog(model); }), baseline);
    report("type one key into the filter", medianMs([&] { return typeFilterKey(model); }), baseline);
    report("mark all (Ctrl+A, no filter)", medianMs([&] { return markAll(model, QString()); }), baseline);
    report("mark all shown (Ctrl+A, filter \"paulo\")",
           medianMs([&] { return markAll(model, QStringLiteral("paulo")); }), baseline);
    report("sort by a column (click on its head)", medianMs([&] { return sortByHead(model); }), baseline);
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen while QApplication is constructed, so the variable has to be
    // set before that.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1, as are negative numbers.
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;

    const Rows rows = makeRows(count);
    const double baseline = medianMs([&] { return fillStandardModel(rows); });
    std::printf("rows: %d, median of %d runs\n", count, kRuns);
    std::printf("baseline: fill a QStandardItemModel with the same rows   %9.1f ms   1.00x\n", baseline);

    RowsModel rowsModel(rows);
    runOn("in-memory data set model", &rowsModel, baseline);

    QStandardItemModel standard(0, kColumns);
    for (int r = 0; r < rows.count; ++r) {
        QList<QStandardItem *> items;
        for (int c = 0; c < kColumns; ++c)
            items.append(new QStandardItem(rows.at(r, c)));
        standard.appendRow(items);
    }
    runOn("QStandardItemModel", &standard, baseline);
    return 0;
}
