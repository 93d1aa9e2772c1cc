// The services every screen calls: texts, codes, server results, busy nesting, the
// multi-select pick and dates in the host's format.
#include "components/tmessagetable.h"
#include "core/exception.h"
#include "services/dialoginteraction.h"
#include "services/hostcontext.h"
#include "services/services.h"
#include "support/scriptedinteraction.h"
#include "vcl/application.h"
#include "vcl/events.h"
#include "vcl/tclientdataset.h"
#include "vcl/tdatasource.h"
#include "vcl/tparams.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QJsonDocument>
#include <QTest>
#include <QWidget>

using namespace kdr;

namespace {

// Parses any JSON value, not just an object or a list: the brackets make the text a one-element
// list, whose element is returned. That is how bare values such as "ok" or null reach the tests.
// Malformed text gives an undefined value.
QJsonValue json(const char *text)
{
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return d.array().at(0);
}

// Branches with the key in the second column, as a query may well return them.
struct BranchSource
{
    // Declared before the source that points to it, so it is built first and destroyed last.
    TClientDataSet cds;
    TDataSource source;

    BranchSource()
    {
        cds.setData(json(R"({"fields": [{"name": "NMFILIAL", "type": "string", "size": 30},
                                        {"name": "CDFILIAL", "type": "string", "size": 4}],
                            "rows": [["Filial São Paulo Centro", "0001"], ["Filial Campinas", "0002"],
                                     ["Filial Guarulhos", "SP01"]]})").toObject());
        source.setDataSet(&cds);
    }
};

} // namespace

class TestServices : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void messageText_data();
    void messageText();
    void isBlank_data();
    void isBlank();
    void padCode_data();
    void padCode();
    void checkServerResult_data();
    void checkServerResult();
    void hasParam();
    void showErrorInHandler_data();
    void showErrorInHandler();
    void busyBalance_data();
    void busyBalance();
    void pickList_data();
    void pickList();
    void pickListWithoutKeyColumn();
    void pickListMarkColumn_data();
    void pickListMarkColumn();
    void dateToStr_data();
    void dateToStr();
    void errorDialogShowsNormalPointer();
    void progressShowsOnlyWhenSlowAndCancels();
    void openFolderWithoutFileManagerSaysSo();
};

// Qt Test calls this after every data row, also after a failed one, so shared state is put back
// even when a check has left the test early.
void TestServices::cleanup()
{
    // The host context is shared by the whole process, and dateToStr() changes its format for each
    // row.
    HostContext::current().shortDateFormat = QStringLiteral("dd/MM/yyyy");
    // Eight stops are more than the two levels the busy rows nest, and the surplus does no harm
    // because a stop without a start is ignored.
    for (int i = 0; i < 8; ++i)
        StopBusyAnimation(); // a failed busy row must not leak its depth into the next
}

void TestServices::messageText_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    const QStringList table = {
        QStringLiteral("Arq_Rel_Err|O arquivo do relatório '%s' não foi encontrado."),
        QStringLiteral("Filial_Obrig|Informe a filial."),
        QStringLiteral("Periodo|De|até: informe as duas datas."),
        QStringLiteral("Vazio|"),
        QStringLiteral("linha sem separador"),
        QStringLiteral("Filial_Obrig|Texto repetido, não usado."),
    };
    // The table holds this key twice, and the first line is the one that counts.
    QTest::newRow("exact key") << table << "Filial_Obrig" << "Informe a filial.";
    QTest::newRow("key in other case") << table << "FILIAL_OBRIG" << "Informe a filial.";
    QTest::newRow("only the first bar splits") << table << "periodo" << "De|até: informe as duas datas.";
    QTest::newRow("empty text after the bar") << table << "Vazio" << "";
    QTest::newRow("missing key") << table << "Nao_Existe" << "";
    // Keys match as a whole, apart from case: "Arq" does not find Arq_Rel_Err. A key that isn't
    // found gives an empty text, the same as an entry with nothing after its bar.
    QTest::newRow("prefix of a key") << table << "Arq" << "";
    QTest::newRow("line without a bar is no key") << table << "linha sem separador" << "";
    QTest::newRow("empty table") << QStringList{} << "Filial_Obrig" << "";
}

void TestServices::messageText()
{
    QFETCH(QStringList, messages);
    QFETCH(QString, key);
    QFETCH(QString, text);

    TMessageTable table;
    table.setMessages(messages);
    const QString got = table.Text(key);
    QCOMPARE(got, text);
    QVERIFY(!got.isNull() || text.isEmpty());
}

void TestServices::isBlank_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blank");

    QTest::newRow("empty") << "" << true;
    QTest::newRow("null") << QString() << true;
    QTest::newRow("spaces") << "   " << true;
    QTest::newRow("tab and line break") << "\t\n" << true;
    QTest::newRow("code with blanks") << " 1 " << false;
    QTest::newRow("zero") << "0" << false;
}

void TestServices::isBlank()
{
    QFETCH(QString, text);
    QFETCH(bool, blank);
    QCOMPARE(IsBlank(text), blank);
}

void TestServices::padCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("code");

    QTest::newRow("short registered code") << "1" << 4 << "0001";
    // The steps run in the order trim, capitals, zeros on the left: "sp1" becomes "SP1" and then
    // "0SP1". Padding before trimming would count the blanks as part of the code.
    QTest::newRow("letters in capitals, then padded") << "sp1" << 4 << "0SP1";
    QTest::newRow("blanks trimmed before padding") << "  12 " << 4 << "0012";
    QTest::newRow("full code kept") << "0230" << 4 << "0230";
    QTest::newRow("letters at full width") << "mg01" << 4 << "MG01";
    // The width is a minimum, so a longer code is not cut.
    QTest::newRow("longer than the width kept") << "ABCDE" << 4 << "ABCDE";
    QTest::newRow("longer, trimmed and in capitals") << " abcde " << 4 << "ABCDE";
    QTest::newRow("schedule number") << "1234" << 10 << "0000001234";
    // Blank input comes out just like the code 0, so whether anything was entered has to be asked
    // with IsBlank() on the text before padding.
    QTest::newRow("blank gives only zeros") << "  " << 4 << "0000";
}

void TestServices::padCode()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, code);
    QCOMPARE(PadCode(text, width), code);
}

void TestServices::checkServerResult_data()
{
    QTest::addColumn<QByteArray>("result");
    // Governs a refusal by the server, that is, ok being false. A result of unknown shape raises
    // in either case, as the list row shows with this set to false.
    QTest::addColumn<bool>("raise");
    QTest::addColumn<QString>("error");  // part of the message; empty when none
    QTest::addColumn<QByteArray>("packet");

    QTest::newRow("ok with packet") << QByteArray(R"({"ok": true, "packet": {"rows": [["0001"]]}})") << true
                                    << QString() << QByteArray(R"({"rows": [["0001"]]})");
    QTest::newRow("ok without packet") << QByteArray(R"({"ok": true})") << true << QString() << QByteArray("{}");
    QTest::newRow("error raised with the server's message")
        << QByteArray(R"({"ok": false, "message": "Filial 0099 não cadastrada."})") << true
        << "Filial 0099 não cadastrada." << QByteArray();
    // With raising off, a refusal looks just like a success without a packet: both give an empty
    // object.
    QTest::newRow("error not raised gives no packet")
        << QByteArray(R"({"ok": false, "message": "Filial 0099 não cadastrada."})") << false << QString()
        << QByteArray("{}");
    QTest::newRow("object without ok") << QByteArray(R"({"packet": {}})") << true << "formato desconhecido"
                                       << QByteArray();
    QTest::newRow("text instead of an object") << QByteArray(R"("ok")") << true << "formato desconhecido"
                                               << QByteArray();
    QTest::newRow("list instead of an object") << QByteArray(R"([{"ok": true}])") << false
                                               << "formato desconhecido" << QByteArray();
    QTest::newRow("null") << QByteArray("null") << true << "formato desconhecido" << QByteArray();
}

void TestServices::checkServerResult()
{
    QFETCH(QByteArray, result);
    QFETCH(bool, raise);
    QFETCH(QString, error);
    QFETCH(QByteArray, packet);

    // Stays empty unless an exception is caught, so an expected error that isn't raised fails the
    // contains() check below, and an unexpected one fails the comparison with the empty string.
    QString message;
    QJsonObject got;
    try {
        got = CheckServerResult(json(result.constData()), raise, 0);
    } catch (const Exception &e) {
        message = e.message();
    }
    if (error.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(got, json(packet.constData()).toObject());
    } else {
        QVERIFY2(message.contains(error), qPrintable(message));
    }
}

void TestServices::hasParam()
{
    TParams params;
    params.CreateParam(ftString, QStringLiteral("P_CDFILIAL"), ptInput);
    params.CreateParam(ftDate, QStringLiteral("P_INI"), ptInput);
    QVERIFY(HasParam(params, QStringLiteral("P_CDFILIAL")));
    // The name is matched without regard to case: P_INI is found as p_ini.
    QVERIFY(HasParam(params, QStringLiteral("p_ini")));
    QVERIFY(!HasParam(params, QStringLiteral("P_FIM")));
    QVERIFY(!HasParam(TParams(), QStringLiteral("P_CDFILIAL")));
}

void TestServices::showErrorInHandler_data()
{
    QTest::addColumn<bool>("abort");
    QTest::addColumn<bool>("handlerGoesOn");

    QTest::newRow("abort ends the handler quietly") << true << false;
    QTest::newRow("without abort the handler goes on") << false << true;
}

// With abort set, control must not come back from ShowError() into the handler, yet the event call
// itself returns normally. The exception count must stay the same either way, or the user would
// see a second message for one error.
void TestServices::showErrorInHandler()
{
    QFETCH(bool, abort);
    QFETCH(bool, handlerGoesOn);

    ScriptedInteraction user;
    // The count belongs to the application and not to this test, so it is compared with its value
    // beforehand instead of with zero.
    const int reported = TApplication::exceptionCount();
    bool wentOn = false;
    TNotifyEvent event;
    event.set([&](QObject *) {
        ShowError(QStringLiteral("Informe a filial."), abort);
        wentOn = true;
    });
    event(nullptr);
    QCOMPARE(user.errorTexts(), QStringList{QStringLiteral("Informe a filial.")}); // shown once
    QCOMPARE(wentOn, handlerGoesOn);
    QCOMPARE(TApplication::exceptionCount(), reported);
}

void TestServices::busyBalance_data()
{
    // S: start, s: stop; the interaction sees one start and one stop per outermost pair.
    QTest::addColumn<QString>("calls");
    QTest::addColumn<int>("starts");
    QTest::addColumn<int>("stops");

    QTest::newRow("one pair") << "Ss" << 1 << 1;
    QTest::newRow("nested pair") << "SSss" << 1 << 1;
    // Leaves one level open on purpose; cleanup() closes it before the next row.
    QTest::newRow("inner stop keeps it shown") << "SSs" << 1 << 0;
    QTest::newRow("two pairs in a row") << "SsSs" << 2 << 2;
    QTest::newRow("stray stop ignored") << "sSs" << 1 << 1;
    // The first pair is followed by two surplus stops. Had they taken the depth below zero, the
    // next start would not count as outermost; instead it is the second start, and the last stop
    // closes just the inner level.
    QTest::newRow("extra stop does not unbalance the next pair") << "SsssSSs" << 2 << 1;
}

void TestServices::busyBalance()
{
    QFETCH(QString, calls);
    QFETCH(int, starts);
    QFETCH(int, stops);

    ScriptedInteraction user;
    QWidget first, second;
    bool firstStart = true;
    for (const QChar c : calls) {
        if (c == QLatin1Char('S')) {
            // The first start gets one widget and later starts the other, so the check at the end
            // can tell which call the interaction saw.
            StartBusyAnimation(firstStart ? &first : &second, 0);
            firstStart = false;
        } else {
            StopBusyAnimation();
        }
    }
    QCOMPARE(user.busyStarts(), starts);
    QCOMPARE(user.busyStops(), stops);
    // With a single reported start, a nested call must not have replaced the widget. In the rows
    // with two, the second outermost call came with the other widget.
    QCOMPARE(user.busyWidget(), starts == 1 ? &first : &second); // the outermost call's widget
}

void TestServices::pickList_data()
{
    QTest::addColumn<QString>("captions");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("answer"); // "cancel" or a selection text of the keys picked
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("emptyText");
    QTest::addColumn<QStringList>("premarked");
    QTest::addColumn<QString>("selection");

    // Title and no-rows text share one string, split at the first bar; a later bar belongs to the
    // text, as a row below checks.
    const QString caps = QStringLiteral("Filiais|Não há filiais cadastradas.");
    QTest::newRow("picked keys become the selection")
        << caps << "" << R"(["0001","SP01"])" << "Filiais" << "Não há filiais cadastradas." << QStringList{}
        << R"(["0001","SP01"])";
    // The new selection keeps the order in which the keys were picked: 0002 comes before 0001,
    // although the rows stand the other way round.
    QTest::newRow("current selection pre-marked")
        << caps << R"(["0002"])" << R"(["0002","0001"])" << "Filiais" << "Não há filiais cadastradas."
        << QStringList{"0002"} << R"(["0002","0001"])";
    QTest::newRow("cancel leaves the selection")
        << caps << R"(["0002"])" << "cancel" << "Filiais" << "Não há filiais cadastradas." << QStringList{"0002"}
        << R"(["0002"])";
    // An empty pick is stored as an empty string and not as "[]", so no selection has one form.
    QTest::newRow("nothing picked is the empty text")
        << caps << R"(["0002"])" << "[]" << "Filiais" << "Não há filiais cadastradas." << QStringList{"0002"} << "";
    QTest::newRow("caption without a bar")
        << "Filiais" << "" << "cancel" << "Filiais" << "Não há registros para escolher." << QStringList{} << "";
    QTest::newRow("bar inside the no-rows text")
        << "Filiais|Cadastre filiais|depois volte." << "" << "cancel" << "Filiais"
        << "Cadastre filiais|depois volte." << QStringList{} << "";
    // The current value is not a JSON list, so nothing can be read from it. It is not an error
    // either, and cancelling hands the same text back.
    QTest::newRow("malformed current selection pre-marks nothing")
        << caps << "0002" << "cancel" << "Filiais" << "Não há filiais cadastradas." << QStringList{} << "0002";
}

void TestServices::pickList()
{
    QFETCH(QString, captions);
    QFETCH(QString, current);
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, emptyText);
    QFETCH(QStringList, premarked);
    QFETCH(QString, selection);

    ScriptedInteraction user;
    // The reply has to be set up before PickList() is called, because the answer is taken during
    // that call.
    if (answer == QLatin1String("cancel"))
        user.cancelPickList();
    else
        user.answerPickList(json(answer.toUtf8().constData()).toVariant().toStringList());
    BranchSource b;
    QString sel = current;
    PickList(&b.source, QStringLiteral("CDFILIAL"), captions, false, sel);

    QCOMPARE(sel, selection);
    QCOMPARE(user.pickListCalls().size(), 1);
    const ScriptedInteraction::PickListCall &call = user.pickListCalls().first();
    QCOMPARE(call.title, title);
    QCOMPARE(call.emptyText, emptyText);
    QCOMPARE(call.preselected, premarked);
    // The index is found from the field name: CDFILIAL is the second column of BranchSource, after
    // the branch name.
    QCOMPARE(call.keyColumn, 1);
    QCOMPARE(call.model, &b.source);
    QCOMPARE(call.rowCount, 3);
    QVERIFY(user.errors().isEmpty());
}

void TestServices::pickListWithoutKeyColumn()
{
    ScriptedInteraction user;
    BranchSource b;
    QString sel = QStringLiteral(R"(["0001"])");
    // The column is checked before anything is shown: the exception names the missing field, the
    // selection stays as it was and the user sees no list.
    try {
        PickList(&b.source, QStringLiteral("CDCIA"), QStringLiteral("Companhias"), false, sel);
        QFAIL("no error for a missing key column");
    } catch (const Exception &e) {
        QVERIFY2(e.message().contains(QStringLiteral("CDCIA")), qPrintable(e.message()));
    }
    QCOMPARE(sel, QStringLiteral(R"(["0001"])"));
    QVERIFY(user.pickListCalls().isEmpty());
}

// Schedules as the server sends them: the mark first, the key hidden last.
struct ScheduleSource
{
    TClientDataSet cds;
    TDataSource source;

    explicit ScheduleSource(const QStringList &marks)
    {
        QJsonArray rows;
        const QStringList numbers{"0000000001", "0000000002", "0000000003"};
        // The key is the number followed by "0001", so the second row has the key 00000000020001.
        // marks.value() gives an empty string where the list is shorter than the rows.
        for (int i = 0; i < numbers.size(); ++i)
            rows.append(QJsonArray{marks.value(i), numbers.at(i), "TRANS", numbers.at(i) + "0001"});
        QJsonObject packet = json(R"({"fields": [{"name": "IDMARCADO", "type": "string", "size": 1, "fixed": true},
                                                 {"name": "NRPROGSERV", "type": "string", "size": 10},
                                                 {"name": "SGCIA", "type": "string", "size": 5},
                                                 {"name": "P.NRPROGSERV||P.CDCIA", "type": "string", "size": 14}]})")
                                 .toObject();
        packet.insert("rows", rows);
        cds.setData(packet);
        source.setDataSet(&cds);
    }

    // Reads the marks back through the data source, so the test sees what PickList() wrote into
    // the rows and not the list passed to the constructor.
    QStringList marks() const
    {
        QStringList m;
        for (int row = 0; row < source.rowCount(); ++row)
            m << source.index(row, 0).data().toString();
        return m;
    }
};

void TestServices::pickListMarkColumn_data()
{
    QTest::addColumn<QStringList>("marks");    // IDMARCADO of the three rows as they come
    QTest::addColumn<QString>("current");      // the selection passed in
    QTest::addColumn<QString>("answer");       // "cancel" or the keys picked
    QTest::addColumn<QStringList>("premarked");
    QTest::addColumn<QStringList>("after");    // IDMARCADO afterwards

    // After a pick the picked rows hold S and the others N.
    QTest::newRow("rows marked N open unmarked, the pick is written back")
        << QStringList{"N", "N", "N"} << "" << R"(["00000000020001"])" << QStringList{}
        << QStringList{"N", "S", "N"};
    // What opens marked is the union of both sources: row 1 from the selection and row 3 from its
    // S. The answer then names row 1 alone, so row 3 goes back to N.
    QTest::newRow("a row marked S opens marked, with the selection's")
        << QStringList{"N", "N", "S"} << R"(["00000000010001"])" << R"(["00000000010001"])"
        << QStringList{"00000000010001", "00000000030001"} << QStringList{"S", "N", "N"};
    // Cancelling writes nothing, so the small s stays as it came although it counted as a mark; a
    // blank does not count as one.
    QTest::newRow("lower case and spaces read as the mark")
        << QStringList{"s", "N", " "} << "" << "cancel" << QStringList{"00000000010001"} << QStringList{"s", "N", " "};
}

void TestServices::pickListMarkColumn()
{
    QFETCH(QStringList, marks);
    QFETCH(QString, current);
    QFETCH(QString, answer);
    QFETCH(QStringList, premarked);
    QFETCH(QStringList, after);

    ScriptedInteraction user;
    if (answer == QLatin1String("cancel"))
        user.cancelPickList();
    else
        user.answerPickList(json(answer.toUtf8().constData()).toVariant().toStringList());
    ScheduleSource s(marks);
    QString sel = current;
    // The key field is named by a whole SQL expression, which is looked up as a plain column name.
    PickList(&s.source, QStringLiteral("P.NRPROGSERV||P.CDCIA"), QStringLiteral("Programação"), false, sel);

    const ScriptedInteraction::PickListCall &call = user.pickListCalls().first();
    // The mark is never a column of its own (no persistent fields here: the rest all show).
    QCOMPARE(call.visibleColumns, (QList<int>{1, 2, 3}));
    QCOMPARE(call.preselected, premarked);
    QCOMPARE(s.marks(), after);
    QCOMPARE(sel, answer == QLatin1String("cancel") ? current : answer);
}

void TestServices::dateToStr_data()
{
    QTest::addColumn<QString>("format");
    // Days since 30 December 1899, with the time of day as the fraction.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("day after the epoch") << "dd/MM/yyyy" << 1.0 << "31/12/1899";
    QTest::newRow("date of the screens") << "dd/MM/yyyy" << 46086.0 << "05/03/2026";
    QTest::newRow("time of day ignored") << "dd/MM/yyyy" << 46086.99 << "05/03/2026";
    // The fraction is dropped towards zero: -1.25 is day -1, 29 December 1899. Rounding down would
    // give day -2, the 28th.
    QTest::newRow("time of day before the epoch ignored") << "dd/MM/yyyy" << -1.25 << "29/12/1899";
    QTest::newRow("leap day") << "dd/MM/yyyy" << 45351.0 << "29/02/2024";
    QTest::newRow("host format with dots") << "dd.MM.yyyy" << 46086.0 << "05.03.2026";
    QTest::newRow("host format with a short year") << "d/M/yy" << 46086.0 << "5/3/26";
    // A yy format writes 1959 in four digits, since 59 would read back as another century, while
    // 2026 in the row above stays 26.
    QTest::newRow("a short year keeps another century") << "dd.MM.yy" << 21702.0 << "01.06.1959";
    QTest::newRow("the epoch with a short year") << "dd.MM.yy" << 0.0 << "30.12.1899";
}

void TestServices::dateToStr()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, text);
    HostContext::current().shortDateFormat = format;
    QCOMPARE(DateToStr(value), text);
}

// A message met in busy work (the hourglass on) waits for the user with the normal pointer,
// and the hourglass is back once it is closed.
void TestServices::errorDialogShowsNormalPointer()
{
    Screen()->setCursor(crHourGlass);
    // Starts as a shape that neither check expects, so a cursor that was not recorded can't pass
    // for the arrow.
    Qt::CursorShape during = Qt::BlankCursor;
    QTimer poll;
    // showError() does not return until its box is closed, so the box is examined and closed from
    // a timer that fires in the box's own event loop. Until the box is up, the poll finds nothing
    // and waits for the next tick.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        during = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::BlankCursor;
        box->accept();
    });
    poll.start(20);
    DialogInteraction().showError(QStringLiteral("Falhou."));
    const Qt::CursorShape after = QGuiApplication::overrideCursor()->shape();
    // Put back before the comparisons: a failing one leaves the function at once, and the
    // hourglass would stay on for the tests that follow.
    Screen()->setCursor(crDefault);
    QCOMPARE(during, Qt::ArrowCursor);
    QCOMPARE(after, Qt::WaitCursor);
    QVERIFY(!QGuiApplication::overrideCursor());
}

// The progress dialog is created as a child of the window passed to startProgress(), so looking
// for such a child tells whether anything has been shown.
void TestServices::progressShowsOnlyWhenSlowAndCancels()
{
    QWidget over;
    over.show();
    DialogInteraction dialogs;
    dialogs.startProgress(&over, QStringLiteral("Lendo o relatório..."));
    // A quick task flashes nothing.
    QVERIFY(dialogs.stepProgress(QStringLiteral("Lendo o relatório: 1000 linhas...")));
    QVERIFY(!over.findChild<QProgressDialog *>());
    // Lets enough time pass for the task to count as slow. The wait alone shows nothing that is
    // checked here; it is the next step that must find the dialog visible, with its own text.
    QTest::qWait(450);
    QVERIFY(dialogs.stepProgress(QStringLiteral("Lendo o relatório: 2000 linhas...")));
    auto *progress = over.findChild<QProgressDialog *>();
    QVERIFY(progress);
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->labelText(), QStringLiteral("Lendo o relatório: 2000 linhas..."));
    auto *cancel = progress->findChild<QPushButton *>();
    QVERIFY(cancel);
    cancel->click();
    // The return value tells the caller whether to go on: true until the user cancels, then false.
    // The cancel is asked about at the next step, so a long task has to step regularly to notice
    // it.
    QVERIFY(!dialogs.stepProgress(QStringLiteral("Lendo o relatório: 3000 linhas...")));
    dialogs.stopProgress();
    // The dialog must be gone as soon as stopProgress() returns, without another turn of the event
    // loop.
    QVERIFY(!over.findChild<QProgressDialog *>());
    // Once stopped, a step belongs to no task and shows nothing.
    QVERIFY(dialogs.stepProgress(QStringLiteral("Lendo o relatório...")));
    QVERIFY(!over.findChild<QProgressDialog *>());
}

// "Abrir a pasta" where no program opens folders (no launcher on the path): the user is told
// which folder could not be opened, instead of nothing happening.
void TestServices::openFolderWithoutFileManagerSaysSo()
{
    QTemporaryDir emptyPath;
    QVERIFY(emptyPath.isValid());
    const QByteArray path = qgetenv("PATH");
    // An empty folder as the whole path means that a search for a launcher finds none, whatever is
    // installed on the machine.
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
    // Runs on each way out, including a failed check, so later tests get the real path back.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    QStringList seen;
    QTimer poll;
    // Answers two boxes in turn: the first offers the button for opening the folder and gets it
    // clicked, the second has no such button and is accepted. The timer therefore goes on running
    // after the first box, unlike the one in errorDialogShowsNormalPointer().
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen << box->text();
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Abrir a pasta")) {
                button->click();
                // The click has already answered this box, so it must not be accepted as well.
                return;
            }
        box->accept();
    });
    poll.start(20);
    // Just a path inside the temporary folder; the test writes no such file, as it is the folder's
    // name that the second message must contain.
    const QString file = emptyPath.filePath(QStringLiteral("KDR31501_2026-12-18.pdf"));
    DialogInteraction().showSaved(nullptr, file);
    poll.stop();
    // Also guards the index below: with fewer than two texts the test ends here.
    QCOMPARE(seen.size(), 2);
    QVERIFY2(seen[1].contains(QDir::toNativeSeparators(emptyPath.path())) && seen[1].contains(QStringLiteral("abrir a pasta")),
             qPrintable(seen.join(QLatin1Char('|'))));
}

// These tests open widgets and dialogs, so they need the main that creates a QApplication.
QTEST_MAIN(TestServices)
#include "tst_services.moc"
