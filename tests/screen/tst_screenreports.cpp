// The report buttons of the screen, pressed as a user presses them, with the user's answers to
// the save dialog, the printer and the preview scripted; and a few runs through the real dialogs.
#include "screenfixture.h"

#include "components/tdatebox.h"
#include "components/tfrmreportbase.h"
#include "reports/reportpreviewdialog.h"
#include "vcl/stdctrls.h"

#include <QAbstractButton>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace {

const QString reportCode = QStringLiteral("KDR31501");

// What the user answers to the question the button puts, if it puts one.
enum class Answer { None, Accept, Refuse };

// The screen on the project's reports with the filters every run here passes: the host's
// branch, December 2026, all companies and schedules, the pending ones.
TfrmProgrServ *openArranged(ScreenFixture &f)
{
    kdr::HostContext::current().reportsDir = QStringLiteral(KDR_REPORTS_DIR);
    TfrmProgrServ *s = f.open();
    s->rdbTComp->click();
    s->rdbTProgr->click();
    s->dteDe->setText(QStringLiteral("01/12/2026"));
    s->dteAte->setText(QStringLiteral("31/12/2026"));
    s->cbbReportNames->setCurrentIndex(int(s->reportCodes().indexOf(reportCode)));
    return s;
}

// The rows the report has for those filters, counted straight from the database.
int expectedRows()
{
    QSqlQuery q(ScreenFixture::db());
    const bool ok = q.exec(QStringLiteral("SELECT COUNT(*) FROM PROGSERV WHERE CDFILIAL = '0001' AND IDSITUACAO = 'P' "
                                          "AND DATE(DTINICIO) BETWEEN '2026-12-01' AND '2026-12-31'"));
    return ok && q.next() ? q.value(0).toInt() : -1;
}

QByteArray head(const QString &path, int size)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(size) : QByteArray();
}

void click(TfrmProgrServ *s, const char *button)
{
    auto *b = s->findChild<kdr::TButton *>(QLatin1String(button));
    QVERIFY2(b, button);
    b->click();
}

} // namespace

class TestScreenReports : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_dir.reset(new QTemporaryDir); }
    void preview_data();
    void preview();
    void outputs_data();
    void outputs();
    void cancelWhileReading();
    void realSaveDialog();
    void realPreview();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestScreenReports::preview_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Visualizar") << "btnVisualizar";
    QTest::newRow("Executar beside the report list") << "btnExecutar";
}

void TestScreenReports::preview()
{
    QFETCH(QString, button);
    ScreenFixture f;
    TfrmProgrServ *s = openArranged(f);
    int rows = -1;
    int pages = 0;
    f.user.onDialog([&](QDialog &d) {
        if (auto *preview = qobject_cast<kdr::ReportPreviewDialog *>(&d)) {
            rows = int(preview->data().rows.size());
            pages = preview->pageCount();
        }
    });
    const int reportedBefore = kdr::TApplication::exceptionCount();
    click(s, qPrintable(button));

    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    QCOMPARE(kdr::TApplication::exceptionCount(), reportedBefore);
    QCOMPARE(f.user.dialogCalls().size(), 1);
    QCOMPARE(f.user.dialogCalls().first().className, QStringLiteral("kdr::ReportPreviewDialog"));
    QVERIFY(expectedRows() > 0);
    QCOMPARE(rows, expectedRows());
    QVERIFY(pages >= 1);
    // The reading showed its progress and took it down.
    QCOMPARE(f.user.progressStarts(), 1);
    QVERIFY(!f.user.inProgress());
    QVERIFY(f.user.progressTexts().first().contains(reportCode));
    QVERIFY(f.user.printerCalls().isEmpty());
    QVERIFY(f.user.saveFileCalls().isEmpty());
}

void TestScreenReports::outputs_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("title");      // of the question put, empty: none
    QTest::addColumn<QString>("suggested");  // file name the save dialog proposes
    QTest::addColumn<QByteArray>("start");   // of the file written, empty: none written
    QTest::newRow("Imprimir to a file printer")
        << "btnImprimir" << Answer::Accept << "Imprimir relatório" << "" << QByteArray("%PDF");
    QTest::newRow("Imprimir refused") << "btnImprimir" << Answer::Refuse << "Imprimir relatório" << "" << QByteArray();
    QTest::newRow("PDF saved at the chosen path")
        << "btnPdf" << Answer::Accept << "Salvar relatório em PDF" << QStringLiteral("KDR31501_%1.pdf").arg(QDate::currentDate().toString(Qt::ISODate)) << QByteArray("%PDF");
    QTest::newRow("PDF cancelled at the save dialog")
        << "btnPdf" << Answer::Refuse << "Salvar relatório em PDF" << QStringLiteral("KDR31501_%1.pdf").arg(QDate::currentDate().toString(Qt::ISODate)) << QByteArray();
    // A CSV for a spreadsheet in the host's language (Portuguese): BOM, ';', group fields first.
    QTest::newRow("CSV saved at the chosen path")
        << "btnCsv" << Answer::Accept << "Salvar dados em CSV" << QStringLiteral("KDR31501_%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)) << QByteArray("\xEF\xBB\xBF" "Filial;");
    QTest::newRow("spreadsheet saved at the chosen path")
        << "btnXlsx" << Answer::Accept << "Salvar relatório em planilha (XLSX)" << QStringLiteral("KDR31501_%1.xlsx").arg(QDate::currentDate().toString(Qt::ISODate))
        << QByteArray("PK\x03\x04");
    QTest::newRow("spreadsheet cancelled at the save dialog")
        << "btnXlsx" << Answer::Refuse << "Salvar relatório em planilha (XLSX)" << QStringLiteral("KDR31501_%1.xlsx").arg(QDate::currentDate().toString(Qt::ISODate)) << QByteArray();
    QTest::newRow("CSV cancelled at the save dialog")
        << "btnCsv" << Answer::Refuse << "Salvar dados em CSV" << QStringLiteral("KDR31501_%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)) << QByteArray();
}

void TestScreenReports::outputs()
{
    QFETCH(QString, button);
    QFETCH(Answer, answer);
    QFETCH(QString, title);
    QFETCH(QString, suggested);
    QFETCH(QByteArray, start);
    ScreenFixture f;
    TfrmProgrServ *s = openArranged(f);
    const bool printing = button == QLatin1String("btnImprimir");
    const QString path = m_dir->filePath(printing ? QStringLiteral("impresso.pdf") : suggested);
    if (printing)
        answer == Answer::Accept ? f.user.answerPrinter(path) : f.user.refusePrinter();
    else
        answer == Answer::Accept ? f.user.answerSaveFile(path) : f.user.cancelSaveFile();
    const int reportedBefore = kdr::TApplication::exceptionCount();
    click(s, qPrintable(button));

    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    QCOMPARE(kdr::TApplication::exceptionCount(), reportedBefore);
    QCOMPARE(f.user.pendingAnswers(), 0);
    QVERIFY(f.user.dialogCalls().isEmpty());
    if (printing) {
        QCOMPARE(f.user.printerCalls().size(), 1);
        QCOMPARE(f.user.printerCalls().first().title, title);
    } else {
        QCOMPARE(f.user.saveFileCalls().size(), 1);
        QCOMPARE(f.user.saveFileCalls().first().title, title);
        QCOMPARE(QFileInfo(f.user.saveFileCalls().first().suggested).fileName(), suggested);
        // A file written is told, a cancelled one is not.
        QCOMPARE(f.user.savedFiles(), answer == Answer::Accept ? QStringList{path} : QStringList());
        // A cancelled save does not even read the report.
        QCOMPARE(f.user.progressStarts(), answer == Answer::Accept ? 1 : 0);
    }
    QVERIFY(!f.user.inProgress());
    if (start.isEmpty()) {
        QVERIFY(QDir(m_dir->path()).isEmpty());
        return;
    }
    QVERIFY2(head(path, int(start.size())) == start, qPrintable(path));
    if (button == QLatin1String("btnCsv")) {
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(int(csv.readAll().count("\r\n")), expectedRows() + 1);
    }
}

void TestScreenReports::cancelWhileReading()
{
    ScreenFixture f;
    TfrmProgrServ *s = openArranged(f);
    const QString path = m_dir->filePath(QStringLiteral("cancelado.pdf"));
    f.user.answerSaveFile(path);
    f.user.cancelProgress();
    const int reportedBefore = kdr::TApplication::exceptionCount();
    click(s, "btnPdf");

    // A cancel is no failure: nothing to tell, nothing written, the progress gone.
    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    QCOMPARE(kdr::TApplication::exceptionCount(), reportedBefore);
    QCOMPARE(f.user.progressStarts(), 1);
    QVERIFY(!f.user.inProgress());
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void TestScreenReports::realSaveDialog()
{
    ScreenFixture f;
    TfrmProgrServ *s = openArranged(f);
    const QString path = m_dir->filePath(QStringLiteral("escolhido.csv"));
    QString title;
    QString proposed;
    QString told;
    QString folder;
    const bool driven = f.withRealDialogs([&] { click(s, "btnCsv"); }, [&](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            told = box->text();
            folder = box->informativeText();
            box->accept();
            return;
        }
        title = dialog->windowTitle();
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name)
            return;
        proposed = name->text();
        name->setFocus();
        // Typed key by key, the name's completer may open its popup over /tmp's entries on a
        // slow machine and take the Return for one of them: the whole name is given at once.
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    });

    QVERIFY(driven);
    QCOMPARE(title, QStringLiteral("Salvar dados em CSV"));
    QCOMPARE(proposed, QStringLiteral("KDR31501_%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    QCOMPARE(head(path, 9), QByteArray("\xEF\xBB\xBF" "Filial"));
    // Then the user is told where the file went.
    QVERIFY2(told.contains(QStringLiteral("escolhido.csv")), qPrintable(told));
    QCOMPARE(folder, QDir::toNativeSeparators(m_dir->path()));
}

void TestScreenReports::realPreview()
{
    ScreenFixture f;
    TfrmProgrServ *s = openArranged(f);
    int rows = -1;
    const bool driven = f.withRealDialogs([&] { click(s, "btnVisualizar"); }, [&](QWidget *dialog) {
        auto *preview = qobject_cast<kdr::ReportPreviewDialog *>(dialog);
        if (!preview)
            return;
        rows = int(preview->data().rows.size());
        if (auto *close = preview->findChild<QAbstractButton *>(QStringLiteral("close")))
            close->click();
    });

    QVERIFY(driven);
    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    QCOMPARE(rows, expectedRows());
}

QTEST_MAIN(TestScreenReports)
#include "tst_screenreports.moc"
