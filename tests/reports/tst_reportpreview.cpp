// The preview as a user finds their way in a long report: keys, page number, zoom kept for the
// next preview, the window sized to the screen, and saving through the scripted user.
#include "reportfixture.h"

#include "core/userstate.h"
#include "reports/reportfiles.h"
#include "reports/reportpreviewdialog.h"
#include "support/privatestate.h"
#include "support/scriptedinteraction.h"
#include "vcl/accessibility.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using kdr::ReportData;
using kdr::ReportPreviewDialog;

// Each test builds its own dialog over the same definition, m_def, which initTestCase() loads
// once, and over rows made afresh by manyPages(). What one dialog remembers for the next is kept
// in the user state file, so init() deletes that file before each test and before each data row;
// without that, a zoom kept by one test would decide how the next one opens.
class TestReportPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void keys_data();
    void keys();
    void typedPageNumber();
    void pageReadAsText();
    void opensFittedToWidthOnTheScreen();
    void zoomIsRemembered();
    void saveProposesCodeAndDate_data();
    void saveProposesCodeAndDate();
    void saveFailureIsShown();

private:
    ReportData manyPages() const;
    QTemporaryDir m_dir;
    kdr::ReportDefinition m_def;
};

void TestReportPreview::initTestCase()
{
    // This comes before anything asks for UserState::path(): init() deletes the file at that path.
    testsupport::usePrivateUserState();
    m_def = reportfixture::loadSmall(m_dir);
}

void TestReportPreview::init()
{
    // The result is ignored because there may be no file yet, as before the first test.
    QFile::remove(kdr::UserState::path());
}

// Builds 400 rows by hand, without a database: group A holds rows 1 to 200 and group B rows 201 to
// 400. The cells of a row follow the order of columnNames, with D always null and N always 1.0.
ReportData TestReportPreview::manyPages() const
{
    ReportData data;
    data.columnNames = {"G", "A", "D", "N"};
    for (int i = 1; i <= 400; ++i)
        data.rows.append({i <= 200 ? "A" : "B", QStringLiteral("Linha %1").arg(i), QVariant(), 1.0});
    return data;
}

void TestReportPreview::keys_data()
{
    QTest::addColumn<QString>("keys");  // a key per letter: n PageDown, p PageUp, h Home, e End
    QTest::addColumn<int>("page");      // where they lead, 0-based; -1: the last page
    QTest::newRow("PageDown twice") << "nn" << 2;
    QTest::newRow("PageUp on the first page stays") << "p" << 0;
    QTest::newRow("End goes to the last page") << "e" << -1;
    QTest::newRow("End, PageDown stays on the last") << "en" << -1;
    QTest::newRow("End, PageUp, Home") << "eph" << 0;
    // Negative pages count back from the end, so -2 is the last page but one.
    QTest::newRow("End, PageUp") << "ep" << -2;
}

void TestReportPreview::keys()
{
    QFETCH(QString, keys);
    QFETCH(int, page);
    ReportPreviewDialog dialog(m_def, manyPages(), {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The rows need pages to move between: with only three, page 2 would also be the last, and
    // "nn" would lead to the same place as "e".
    QVERIFY(dialog.pageCount() > 5);
    const QHash<QChar, Qt::Key> keyOf{{'n', Qt::Key_PageDown}, {'p', Qt::Key_PageUp}, {'h', Qt::Key_Home}, {'e', Qt::Key_End}};
    // The keys work wherever the focus is in the window, the page itself included.
    for (const QChar c : keys)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, keyOf.value(c));
    // With 8 pages, -1 becomes 7 and -2 becomes 6; a page of 0 or more is taken as it stands.
    const int expected = page >= 0 ? page : dialog.pageCount() + page;
    QCOMPARE(dialog.currentPage(), expected);
    // The field shows pages counted from 1, while currentPage() counts from 0.
    QCOMPARE(dialog.findChild<QSpinBox *>("pageNumber")->value(), expected + 1);
    QCOMPARE(dialog.findChild<QAbstractButton *>("firstPage")->isEnabled(), expected > 0);
    QCOMPARE(dialog.findChild<QAbstractButton *>("lastPage")->isEnabled(), expected + 1 < dialog.pageCount());
}

void TestReportPreview::typedPageNumber()
{
    ReportPreviewDialog dialog(m_def, manyPages(), {});
    dialog.show();
    // This waits for the window to be active, not just exposed, because the next key goes to
    // focusWidget(), which is null while no window of the program has the focus.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *number = dialog.findChild<QSpinBox *>("pageNumber");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), number);
    QTest::keyClicks(number, "4");
    QTest::keyClick(number, Qt::Key_Return);
    // Page 4 is index 3. To get there, the typed digit must have replaced the number shown, not
    // been added to it.
    QCOMPARE(dialog.currentPage(), 3);
    // A number past the last page is not taken.
    number->selectAll();
    QTest::keyClicks(number, "99999");
    QTest::keyClick(number, Qt::Key_Return);
    QCOMPARE(dialog.currentPage(), 3);
}

// Ctrl+T puts the page's text in place of its picture; the page keys still turn pages there,
// and each turn says the page and its first line.
void TestReportPreview::pageReadAsText()
{
    ReportPreviewDialog dialog(m_def, manyPages(), {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *text = dialog.findChild<QPlainTextEdit *>("pageText");
    // The text view exists from the start and is only hidden, so the same pointer serves for the
    // whole test.
    QVERIFY(text && !text->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(dialog.textMode());
    QCOMPARE(QApplication::focusWidget(), text);
    QVERIFY(text->isReadOnly());
    // The lines of page 1 are kept to compare with the announcement and with the text after paging
    // back.
    const QStringList first = text->toPlainText().split(QLatin1Char('\n'));
    QVERIFY2(first.size() > 3, qPrintable(first.join(" / ")));
    QVERIFY(first.last().contains(QStringLiteral("Página 1 de %1").arg(dialog.pageCount())));
    QTest::keyClick(text, Qt::Key_PageDown);
    QCOMPARE(dialog.currentPage(), 1);
    QVERIFY(text->toPlainText().split(QLatin1Char('\n')).last().contains(QStringLiteral("Página 2 de")));
    QWidget *note = kdr::Accessibility::announcement(&dialog);
    QVERIFY(note);
    // The expected text for page 2 uses the first line of page 1, so the test relies on both pages
    // opening with the same line.
    QCOMPARE(note->accessibleName(), QStringLiteral("Página 2 de %1. %2").arg(dialog.pageCount()).arg(first.first()));
    QTest::keyClick(text, Qt::Key_PageUp);
    QCOMPARE(dialog.currentPage(), 0);
    QCOMPARE(text->toPlainText().split(QLatin1Char('\n')), first);
    // Ctrl+End is the text's end here, not the last page.
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(dialog.currentPage(), 0);
    // In the text view the cursor has gone to the last line of page 1, while the page has stayed
    // the same.
    QCOMPARE(text->textCursor().block().text(), first.last());
    QTest::keyClick(text, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(!dialog.textMode());
    QVERIFY(!text->isVisible());
}

void TestReportPreview::opensFittedToWidthOnTheScreen()
{
    ReportPreviewDialog dialog(m_def, manyPages(), {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // With the state file deleted by init(), this is the mode used when no zoom is remembered.
    QCOMPARE(dialog.zoomMode(), ReportPreviewDialog::ZoomMode::FitWidth);
    const QRect available = dialog.screen()->availableGeometry();
    // frameGeometry() includes the title bar and borders, which also have to fit in the area the
    // desktop leaves free.
    QVERIFY2(dialog.frameGeometry().height() <= available.height(), qPrintable(QString::number(dialog.height())));
    QVERIFY2(dialog.frameGeometry().width() <= available.width(),
             qPrintable(QStringLiteral("%1 > %2").arg(dialog.frameGeometry().width()).arg(available.width())));
    // Fitted to the width: the sheet is as wide as the page area, not a thumbnail.
    auto *area = dialog.findChild<QWidget *>("pageArea");
    // The width of the sheet in pixels: 210 mm at 25.4 mm and 96 pixels to the inch is about 793.7
    // at zoom 1.
    const double sheet = 210 / 25.4 * 96 * dialog.zoom();
    // For an area 1000 pixels wide the sheet must be over 800 and at most 1000, a zoom of about
    // 1.01 to 1.26. A wider sheet would have to be scrolled sideways.
    QVERIFY2(sheet > area->width() * 0.8 && sheet <= area->width(), qPrintable(QString::number(sheet)));
}

void TestReportPreview::zoomIsRemembered()
{
    // Declared outside the blocks, as it has to outlive the first dialog, which is destroyed
    // before the second is built.
    double zoomed = 0;
    {
        ReportPreviewDialog dialog(m_def, manyPages(), {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const double fitted = dialog.zoom();
        QTest::keyClick(&dialog, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(dialog.zoom() > fitted);
        // One step in and two steps out end below the fitted zoom, so the value found by the next
        // dialog cannot be mistaken for a fresh fit.
        QTest::keyClick(&dialog, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(&dialog, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(dialog.zoom() < fitted);
        zoomed = dialog.zoom();
    }
    {
        ReportPreviewDialog next(m_def, manyPages(), {});
        // This dialog is never shown: mode and zoom must already be in place after construction.
        QCOMPARE(next.zoomMode(), ReportPreviewDialog::ZoomMode::Fixed);
        QCOMPARE(next.zoom(), zoomed);
        // A fitting mode is remembered as well as a fixed zoom, even when chosen in a window that
        // was not shown.
        next.fitToWindow();
    }
    ReportPreviewDialog last(m_def, manyPages(), {});
    QCOMPARE(last.zoomMode(), ReportPreviewDialog::ZoomMode::FitPage);
}

void TestReportPreview::saveProposesCodeAndDate_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("holds");  // found in the file's first bytes
    QTest::newRow("PDF") << "savepdf" << "pdf" << QByteArray("%PDF");
    QTest::newRow("CSV") << "savecsv" << "csv" << QByteArray("Nome");
}

void TestReportPreview::saveProposesCodeAndDate()
{
    QFETCH(QString, button);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, holds);
    // Created before the dialog, and so destroyed after it. It is not handed to the dialog, but it
    // answers the file question and records what the user would have been told.
    kdr::ScriptedInteraction user;
    ReportPreviewDialog dialog(m_def, manyPages(), {});
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // For a code ABC on 31 January 2030 the CSV is proposed as ABC_2030-01-31.csv.
    const QString name = QStringLiteral("%1_%2.%3").arg(m_def.code(), today, suffix);

    // The first time, in the documents folder (the home folder where there is none: a test
    // makes no folder in the home).
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString first = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    // The answer is set before the click, because the click runs the whole save before it returns.
    user.answerSaveFile(m_dir.filePath(QStringLiteral("salvo")));  // typed without the suffix
    dialog.findChild<QAbstractButton *>(button)->click();
    QCOMPARE(user.saveFileCalls().size(), 1);
    QCOMPARE(user.saveFileCalls().at(0).suggested, QDir(first).filePath(name));
    const QString written = m_dir.filePath(QStringLiteral("salvo.") + suffix);
    QVERIFY2(user.errors().isEmpty(), qPrintable(user.lastError()));
    QCOMPARE(user.savedFiles(), QStringList{written});
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The mark may stand anywhere in the first 64 bytes, so bytes written ahead of it do no harm.
    QVERIFY(file.read(64).contains(holds));
    QVERIFY(!user.inProgress());

    // The next time, in the folder used last; a cancel writes and tells nothing.
    user.cancelSaveFile();
    dialog.findChild<QAbstractButton *>(button)->click();
    // Index 1 is the second question. Its folder comes from the answer given to the first one, not
    // from the documents folder.
    QCOMPARE(user.saveFileCalls().at(1).suggested, QDir(m_dir.path()).filePath(name));
    QCOMPARE(user.savedFiles().size(), 1);
}

void TestReportPreview::saveFailureIsShown()
{
    kdr::ScriptedInteraction user;
    ReportPreviewDialog dialog(m_def, manyPages(), {});
    // The folders in this path do not exist, so the file cannot be created there.
    user.answerSaveFile(m_dir.filePath(QStringLiteral("não/existe/x.pdf")));
    dialog.findChild<QAbstractButton *>("savepdf")->click();
    // Exactly one message: the failure is neither swallowed nor told twice.
    QCOMPARE(user.errors().size(), 1);
    QVERIFY2(user.lastError().contains(QStringLiteral("x.pdf")), qPrintable(user.lastError()));
    QVERIFY(user.savedFiles().isEmpty());
    QVERIFY(!user.inProgress());
}

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
