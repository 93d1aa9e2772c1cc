/*
 * Checks that the opened screen matches its form definition: properties, parents, fonts, images,
 * query texts and parameters, fields, data sources, messages, event bindings and tab order. Most
 * tests come in pairs, where a data method lists component names with expected values and the test
 * opens a fresh screen for each row, finds the component by name and compares what it reads back.
 * Because many lookups go by name, a renamed component shows up as failing rows at run time and
 * not as a compile error.
 */
#include "screenfixture.h"

#include "components/tdialectquery.h"
#include "components/tlookupbutton.h"
#include "components/tmessagetable.h"
#include "components/tserverconnection.h"
#include "forms/formreader.h"
#include "vcl/stdctrls.h"
#include "vcl/tclientdataset.h"
#include "vcl/tdatasource.h"

#include <QImage>
#include <QMetaEnum>

namespace {

// A read-back value as text, so one column of the table holds numbers, names and enums.
QString asText(const QVariant &v)
{
    // Object references become the object's name, so Associate or DataSource can be compared with
    // plain text; null has a text of its own, so it can't pass for an unnamed object.
    const QMetaType t = v.metaType();
    if (t.flags() & QMetaType::PointerToQObject) {
        const QObject *o = v.value<QObject *>();
        return o ? o->objectName() : QStringLiteral("<null>");
    }
    // Enums come back as the key, such as alTop, not the number. This needs the enum known to the
    // meta-object system; without a meta-object the value falls through to toString().
    if ((t.flags() & QMetaType::IsEnumeration) && t.metaObject()) {
        const QMetaObject *mo = t.metaObject();
        // The type name may carry its scope, and indexOfEnumerator() wants the bare name:
        // splitting Scope::Kind at the colons gives Scope, an empty part and Kind, and the last
        // part is taken.
        const QByteArray name = QByteArray(t.name()).split(':').last();
        const QMetaEnum e = mo->enumerator(mo->indexOfEnumerator(name.constData()));
        return QString::fromLatin1(e.valueToKey(v.toInt()));
    }
    if (t.id() == QMetaType::QColor)
        return v.value<QColor>().name();
    return v.toString();
}

QObject *componentOf(TfrmProgrServ *s, const QString &name)
{
    return name.isEmpty() ? s : s->component(name);
}

} // namespace

// The slots read the opened screen and set nothing on it. Qt Test pairs a slot with the slot of
// the same name plus _data, so both must be renamed together.
class TestScreenDefinition : public QObject
{
    Q_OBJECT
private slots:
    void property_data();
    void property();
    void parent_data();
    void parent();
    void font_data();
    void font();
    void image_data();
    void image();
    void sqlText_data();
    void sqlText();
    void queryParameters();
    void queryField_data();
    void queryField();
    void dataSources_data();
    void dataSources();
    void messages();
    void eventBinding_data();
    void eventBinding();
    void tabOrder();
};

// Builds one row for each property, with the expected value as text. A component can have several
// rows, so a failure names the exact property and the others are still checked.
void TestScreenDefinition::property_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("expected");

    // An empty component name is shown as form in the row title but passed on empty, which
    // componentOf() needs.
    auto row = [](const char *component, const char *property, const QString &expected) {
        QTest::addRow("%s %s", *component ? component : "form", property)
            << QString::fromLatin1(component) << QString::fromLatin1(property) << expected;
    };
    // One call makes four rows: Bevel1 gets Left 2, Top 37, Width 339 and Height 7. Positions are
    // relative to the parent control, so controls in different boxes may share the same numbers.
    auto geometry = [&row](const char *c, int l, int t, int w, int h) {
        row(c, "Left", QString::number(l));
        row(c, "Top", QString::number(t));
        row(c, "Width", QString::number(w));
        row(c, "Height", QString::number(h));
    };
    // A label's width follows its caption (AutoSize), whatever width the definition gives.
    auto labelGeometry = [&row](const char *c, int l, int t, int h) {
        row(c, "Left", QString::number(l));
        row(c, "Top", QString::number(t));
        row(c, "Height", QString::number(h));
        row(c, "AutoSize", QStringLiteral("true"));
    };
    const QString yes = QStringLiteral("true"), no = QStringLiteral("false");

    row("", "Caption", QStringLiteral("Programação de Serviços"));
    // The inner size, without frame and title bar. grbDadosRel, bvlSeparator and panMenu repeat
    // the 343, so a change of width has to reach them as well.
    row("", "ClientWidth", QStringLiteral("343"));
    row("", "ClientHeight", QStringLiteral("334"));
    row("", "Left", QStringLiteral("599"));
    row("", "Top", QStringLiteral("220"));
    row("", "FormStyle", QStringLiteral("fsMDIChild"));
    row("", "BorderStyle", QStringLiteral("bsSingle"));

    // What the screen changes of the base form.
    row("lblCodTela", "AutoSize", yes);
    row("lblCodTela", "Caption", QStringLiteral("KDR31570"));
    row("grbDadosRel", "Width", QStringLiteral("343"));
    row("grbDadosRel", "Height", QStringLiteral("307"));
    // The separator ends at 82 + 5 = 87, just above the boxes that start at 89.
    row("bvlSeparator", "Top", QStringLiteral("82"));
    row("bvlSeparator", "Width", QStringLiteral("343"));
    row("bvlSeparator", "Height", QStringLiteral("5"));
    row("bvlSeparator", "Align", QStringLiteral("alNone"));
    row("panRelat", "Width", QStringLiteral("339"));
    row("panRelat", "TabOrder", QStringLiteral("4"));
    row("cbbReportNames", "Width", QStringLiteral("273"));
    row("panMenu", "Width", QStringLiteral("343"));
    row("lblCodRel", "AutoSize", yes);
    row("lblCodRel", "Caption", QStringLiteral("KDR315"));

    geometry("Bevel1", 2, 37, 339, 7);
    row("Bevel1", "Align", QStringLiteral("alTop"));
    row("Bevel1", "Shape", QStringLiteral("bsBottomLine"));
    labelGeometry("Label1", 11, 60, 13);
    row("Label1", "Caption", QStringLiteral("Filial"));
    // The code box ends at 48 + 57 = 105, the button runs from 109 to 130, and the name box from
    // 138 to 337, the same right edge as GroupBox1 and GroupBox2.
    geometry("edtCodFilial", 48, 56, 57, 21);
    row("edtCodFilial", "TabOrder", QStringLiteral("7"));
    row("edtCodFilial", "Color", QStringLiteral("clInfoBk"));
    // The > turns letters to capitals and the four a places take letters or digits, none of them
    // required. MaxLength agrees with those four places, with the field size of CDFILIAL and with
    // the results in codeInputRule().
    row("edtCodFilial", "EditMask", QStringLiteral(">aaaa;0; "));
    row("edtCodFilial", "MaxLength", QStringLiteral("4"));
    geometry("btnFilial", 109, 55, 21, 21);
    geometry("edtNameFilial", 138, 55, 199, 21);
    row("edtNameFilial", "TabOrder", QStringLiteral("6"));
    row("edtNameFilial", "Enabled", no);
    row("edtNameFilial", "Color", QStringLiteral("clMenu"));

    // The four boxes form two rows of two: the left ones span 6 to 161 and the right ones 166 to
    // 337; the upper ones end at 194 and the lower ones run from 196 to 301, inside the 307 of
    // grbDadosRel.
    geometry("Companhia", 6, 89, 155, 105);
    row("Companhia", "TabOrder", QStringLiteral("0"));
    row("Companhia", "Caption", QStringLiteral("Companhia"));
    geometry("rdbTComp", 8, 33, 89, 17);
    row("rdbTComp", "TabOrder", QStringLiteral("0"));
    row("rdbTComp", "Caption", QStringLiteral("Todas"));
    row("rdbTComp", "Checked", yes);
    geometry("rdbLComp", 9, 64, 72, 17);
    row("rdbLComp", "TabOrder", QStringLiteral("1"));
    row("rdbLComp", "Caption", QStringLiteral("Lista"));
    row("rdbLComp", "Checked", no);
    geometry("btnComp", 88, 59, 21, 21);
    row("btnComp", "Enabled", no);

    geometry("GroupBox1", 166, 89, 171, 105);
    row("GroupBox1", "TabOrder", QStringLiteral("1"));
    row("GroupBox1", "Caption", QStringLiteral("Início Programação"));
    labelGeometry("De", 12, 36, 13);
    row("De", "Caption", QStringLiteral("De"));
    labelGeometry("Label2", 12, 66, 13);
    row("Label2", "Caption", QStringLiteral("Ate"));
    geometry("dteDe", 38, 33, 115, 21);
    row("dteDe", "TabOrder", QStringLiteral("0"));
    geometry("dteAte", 38, 61, 115, 21);
    row("dteAte", "TabOrder", QStringLiteral("1"));

    geometry("GroupBox3", 6, 196, 155, 105);
    // Tab goes from the upper row to GroupBox3 and then GroupBox2, so the order doesn't follow the
    // numbers in the names.
    row("GroupBox3", "TabOrder", QStringLiteral("2"));
    row("GroupBox3", "Caption", QStringLiteral("Situação"));
    geometry("chkPendente", 8, 24, 97, 17);
    row("chkPendente", "TabOrder", QStringLiteral("0"));
    row("chkPendente", "Caption", QStringLiteral("Pendente"));
    // Of the three situations, Pendente alone is ticked on opening. The clearing tests count on
    // this when they click it to untick it.
    row("chkPendente", "Checked", yes);
    geometry("chkCancelado", 8, 48, 97, 17);
    row("chkCancelado", "TabOrder", QStringLiteral("1"));
    row("chkCancelado", "Caption", QStringLiteral("Cancelado"));
    row("chkCancelado", "Checked", no);
    geometry("chkGerado", 8, 72, 97, 17);
    row("chkGerado", "TabOrder", QStringLiteral("2"));
    row("chkGerado", "Caption", QStringLiteral("Mapa Gerado"));
    row("chkGerado", "Checked", no);

    geometry("GroupBox2", 166, 196, 171, 105);
    row("GroupBox2", "TabOrder", QStringLiteral("3"));
    row("GroupBox2", "Caption", QStringLiteral("Programação"));
    geometry("rdbTProgr", 8, 33, 89, 17);
    row("rdbTProgr", "Caption", QStringLiteral("Todas"));
    row("rdbTProgr", "Checked", yes);
    geometry("rdbLProgr", 9, 64, 72, 17);
    row("rdbLProgr", "Caption", QStringLiteral("Lista"));
    row("rdbLProgr", "Checked", no);
    geometry("btnProgr", 88, 59, 21, 21);
    row("btnProgr", "Enabled", no);

    // The lookup buttons.
    const struct
    {
        const char *name, *associate, *title, *source, *emptyError;
    } lookups[] = {
        {"btnFilial", "edtCodFilial", "Filial", "dtsFilial", "Não há Filial cadastrada."},
        {"btnComp", "rdbLComp", "Companhia", "dtsCompanhia", "Não há Companhia cadastrada."},
        {"btnProgr", "rdbLProgr", "Programação", "dtsPrograma", ""},
    };
    // The titles and errors hold accented letters, so they are read as UTF-8; read as Latin-1,
    // each such letter would become two characters. The component names are plain ASCII.
    for (const auto &l : lookups) {
        row(l.name, "Associate", QString::fromLatin1(l.associate));
        row(l.name, "Title", QString::fromUtf8(l.title));
        row(l.name, "DataSource", QString::fromLatin1(l.source));
        row(l.name, "EmptyError", QString::fromUtf8(l.emptyError));
        row(l.name, "Hint", QStringLiteral("Pesquisar"));
        // Two pictures side by side in one bitmap, which is why image_data() expects 32 by 16 for
        // a button picture of 16 by 16.
        row(l.name, "NumGlyphs", QStringLiteral("2"));
    }

    for (const char *box : {"dteDe", "dteAte"}) {
        row(box, "ValidDateColor", QStringLiteral("#0000ff"));
        row(box, "NomeSemana", QStringLiteral("Domingo,Segunda,Terça,Quarta,Quinta,Sexta,Sábado"));
        row(box, "SaveTime", no);
    }

    // The data-access settings the queries were given.
    // The branch check runs at creation; the lists open only when asked for.
    row("qryFilial", "Active", no);
    row("qryCompanhia", "Active", no);
    for (const char *q : {"qryFilial", "qryVdFilial", "qryCompanhia"}) {
        row(q, "ADOCursorLocation", QStringLiteral("clUseClient"));
        row(q, "ADOCursorType", QStringLiteral("ctKeyset"));
        row(q, "ADOLockType", QStringLiteral("ltReadOnly"));
        row(q, "ADOCacheSize", QStringLiteral("1"));
        row(q, "ADOMaxRecords", QStringLiteral("0"));
        row(q, "ADOMarshalOptions", QStringLiteral("moMarshalAll"));
        row(q, "ADOExecuteOptions", QString());
        row(q, "ADOEnableBCD", no);
        row(q, "ADOFiltered", no);
        row(q, "ADOPrepared", no);
        row(q, "AutoCalcFields", yes);
        row(q, "ParamCheck", yes);
        row(q, "CachedUpdates", no);
        row(q, "ObjectView", no);
    }

    row("netProgrServ", "ServerName", QStringLiteral("KDR31570.RdmPrgrServ"));
    row("netProgrServ", "ThrowException", no);
}

void TestScreenDefinition::property()
{
    QFETCH(QString, component);
    QFETCH(QString, property);
    QFETCH(QString, expected);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    QObject *o = componentOf(s, component);
    QVERIFY2(o, qPrintable(component));
    const QVariant v = kdr::FormReader::readProperty(o, property);
    // Tells an unknown property from a wrong value. Without it a missing property would read as an
    // empty text and pass in rows that expect one, such as EmptyError of btnProgr.
    QVERIFY2(v.isValid(), qPrintable(property));
    // Lists are joined here because a variant holding a list of several strings converts to an
    // empty text, so asText() would lose the day names of NomeSemana.
    const QString actual = v.metaType().id() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(','))
                                                                        : asText(v);
    QCOMPARE(actual, expected);
}

void TestScreenDefinition::parent_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("parent");
    const char *rows[][2] = {
        {"Bevel1", "grbDadosRel"},      {"Label1", "grbDadosRel"},       {"edtCodFilial", "grbDadosRel"},
        {"btnFilial", "grbDadosRel"},   {"edtNameFilial", "grbDadosRel"}, {"Companhia", "grbDadosRel"},
        {"GroupBox1", "grbDadosRel"},   {"GroupBox2", "grbDadosRel"},    {"GroupBox3", "grbDadosRel"},
        {"bvlSeparator", "grbDadosRel"}, {"panRelat", "grbDadosRel"},     {"cbbReportNames", "panRelat"},
        {"rdbTComp", "Companhia"},      {"rdbLComp", "Companhia"},       {"btnComp", "Companhia"},
        {"De", "GroupBox1"},            {"Label2", "GroupBox1"},         {"dteDe", "GroupBox1"},
        {"dteAte", "GroupBox1"},        {"chkPendente", "GroupBox3"},    {"chkCancelado", "GroupBox3"},
        {"chkGerado", "GroupBox3"},     {"rdbTProgr", "GroupBox2"},      {"rdbLProgr", "GroupBox2"},
        {"btnProgr", "GroupBox2"},      {"lblCodRel", "panMenu"},
    };
    for (const auto &r : rows)
        QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]);
}

// component() finds a control by name in whatever box it sits, so being found says nothing of its
// place; the widget parent is compared for that. A wrong parent would also shift the control, as
// its position counts from the parent.
void TestScreenDefinition::parent()
{
    QFETCH(QString, component);
    QFETCH(QString, parent);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    auto *w = qobject_cast<QWidget *>(s->component(component));
    QVERIFY(w);
    QVERIFY(w->parentWidget());
    QCOMPARE(w->parentWidget()->objectName(), parent);
}

void TestScreenDefinition::font_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("color");
    const QColor black(0, 0, 0), grey(128, 128, 128);
    QTest::newRow("branch label bold") << "Label1" << true << black;
    QTest::newRow("branch name grey") << "edtNameFilial" << false << grey;
    QTest::newRow("companies box bold") << "Companhia" << true << black;
    QTest::newRow("period label bold") << "De" << true << black;
    QTest::newRow("date box plain") << "dteDe" << false << black;
}

void TestScreenDefinition::font()
{
    QFETCH(QString, component);
    QFETCH(bool, bold);
    QFETCH(QColor, color);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    auto *w = qobject_cast<QWidget *>(s->component(component));
    QVERIFY(w);
    QCOMPARE(w->font().bold(), bold);
    // palette() answers for the control's present state, so for edtNameFilial, which is disabled,
    // this is the colour of the disabled group.
    QCOMPARE(w->palette().color(QPalette::WindowText), color);
}

// The lower left pixel matters because VCL bitmaps by default take their transparent colour from
// it. It also shows that colours came through the loading, which the size alone can't tell.
void TestScreenDefinition::image_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("lowerLeft");
    const QSize glyph(32, 16), bitmap(16, 16);
    const QColor olive(128, 128, 0), silver(192, 192, 192);
    QTest::newRow("branch lookup glyph") << "btnFilial" << "Glyph" << glyph << olive;
    QTest::newRow("company lookup glyph") << "btnComp" << "Glyph" << glyph << olive;
    QTest::newRow("schedule lookup glyph") << "btnProgr" << "Glyph" << glyph << olive;
    QTest::newRow("from date calendar") << "dteDe" << "ButtonBitmap" << bitmap << silver;
    QTest::newRow("to date calendar") << "dteAte" << "ButtonBitmap" << bitmap << silver;
}

void TestScreenDefinition::image()
{
    QFETCH(QString, component);
    QFETCH(QString, property);
    QFETCH(QSize, size);
    QFETCH(QColor, lowerLeft);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    const QImage img = kdr::FormReader::readProperty(s->component(component), property).value<QImage>();
    QVERIFY(!img.isNull());
    QCOMPARE(img.size(), size);
    QCOMPARE(img.depth(), 32);
    // Rows count from the top, so height - 1 is the bottom one: 15 for these images. rgb() leaves
    // out transparency, so a corner pixel made transparent still matches if its colour is kept.
    QCOMPARE(img.pixelColor(0, img.height() - 1).rgb(), lowerLeft.rgb());
}

// Lines are compared one by one, so indents, trailing spaces and empty lines count: the ora text
// ends with an empty line and the first company line with a space.
void TestScreenDefinition::sqlText_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QStringList>("lines");
    const QStringList common{"SELECT", "   CDFILIAL, NMFILIAL", "FROM", "   FILIAL,", "   PARAM(:P_CDFILIAL)CDFILIAL",
                             "WHERE", "   (CDFILIAL = NVLSTR(CDFILIAL.PARAM, CDFILIAL))", "ORDER BY", "   CDFILIAL"};
    QTest::newRow("branch list") << "qryFilial" << "SQL" << common;
    QTest::newRow("branch list, server engine") << "qryFilial" << "SQL_IB" << common;
    // NVL gives the column itself when the parameter is null, so the condition then compares the
    // code with itself and lists each branch; with 0012 it keeps just that one. ISNULL does the
    // same in the ms text.
    QTest::newRow("branch list, ora dialect")
        << "qryFilial" << "SQL_ORACLE"
        << QStringList{"SELECT", "   CDFILIAL, NMFILIAL", "FROM", "   FILIAL", "WHERE",
                       "   (CDFILIAL = NVL(:P_CDFILIAL, CDFILIAL))", "ORDER BY", "   CDFILIAL", ""};
    QTest::newRow("branch list, ms dialect")
        << "qryFilial" << "SQL_MSSQL"
        << QStringList{"SELECT", "   CDFILIAL, NMFILIAL", "FROM", "   FILIAL", "WHERE",
                       "   (CDFILIAL = ISNULL(:P_CDFILIAL, CDFILIAL))", "ORDER BY", "   CDFILIAL"};
    // There is no fallback here: a null parameter equals nothing, so the check finds no row
    // instead of the whole table.
    QTest::newRow("branch check") << "qryVdFilial" << "SQL"
                                  << QStringList{"SELECT", "   CDFILIAL, NMFILIAL", "FROM", "   FILIAL", "WHERE",
                                                 "   (CDFILIAL = :P_CDFILIAL)"};
    QTest::newRow("company list") << "qryCompanhia" << "SQL"
                                  << QStringList{"SELECT CDCIA, SGCIA, NMCIA ", "   FROM COMPANHIA"};
}

void TestScreenDefinition::sqlText()
{
    QFETCH(QString, query);
    QFETCH(QString, dialect);
    QFETCH(QStringList, lines);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    auto *q = qobject_cast<kdr::TDialectQuery *>(s->component(query));
    QVERIFY(q);
    QCOMPARE(kdr::FormReader::readProperty(q, dialect).toStringList(), lines);
}

void TestScreenDefinition::queryParameters()
{
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    for (kdr::TDialectQuery *q : {s->qryFilial, s->qryVdFilial}) {
        QCOMPARE(q->ParamData().Count(), 1);
        const kdr::TParam &p = q->ParamData().Items(0);
        QCOMPARE(p.Name(), QStringLiteral("P_CDFILIAL"));
        // A text type keeps the leading zeros of codes such as 0001, which a number would lose.
        QCOMPARE(p.DataType(), kdr::ftString);
        QCOMPARE(p.ParamType(), kdr::ptUnknown);
    }
    QCOMPARE(s->qryCompanhia->ParamData().Count(), 0);
    // The three connection references all stand for the shared database.
    for (const char *ref : {"ADOConnection", "DataBase", "Transaction"})
        QVERIFY2(kdr::FormReader::readProperty(s->qryFilial, QString::fromLatin1(ref)).value<QObject *>(), ref);
}

// index is the field's place in its data set and member the name of its component, so a row fails
// when fields change order as well as when one is renamed.
void TestScreenDefinition::queryField_data()
{
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("displayWidth");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("editMask");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("visible");
    QTest::newRow("branch list code") << "qryFilial" << 0 << "qryFilialCDFILIAL" << "CDFILIAL" << 4 << "Código" << 6
                                      << true << ">aaaa;0; " << false << true;
    QTest::newRow("branch list name") << "qryFilial" << 1 << "qryFilialNMFILIAL" << "NMFILIAL" << 30 << "Nome" << 30
                                      << false << "" << false << true;
    // In the check query the label repeats the field name and the width equals the size, unlike
    // the code in the list query, with its label Código and width 6.
    QTest::newRow("branch check code") << "qryVdFilial" << 0 << "qryVdFilialCDFILIAL" << "CDFILIAL" << 4
                                       << "CDFILIAL" << 4 << true << "" << false << true;
    QTest::newRow("branch check name") << "qryVdFilial" << 1 << "qryVdFilialNMFILIAL" << "NMFILIAL" << 30
                                       << "NMFILIAL" << 30 << false << "" << false << true;
    QTest::newRow("company code") << "qryCompanhia" << 0 << "qryCompanhiaCDCIA" << "CDCIA" << 4 << "Código" << 8
                                  << false << "" << false << true;
    QTest::newRow("company short name") << "qryCompanhia" << 1 << "qryCompanhiaSGCIA" << "SGCIA" << 5 << "Sigla" << 6
                                        << false << "" << false << true;
    QTest::newRow("company name") << "qryCompanhia" << 2 << "qryCompanhiaNMCIA" << "NMCIA" << 50 << "Nome" << 30
                                  << false << "" << false << true;
    QTest::newRow("schedule mark") << "cdsPrograma" << 0 << "cdsProgramaIDMARCADO" << "IDMARCADO" << 1
                                   << "IDMARCADO" << 1 << false << "" << true << true;
    QTest::newRow("schedule number") << "cdsPrograma" << 1 << "cdsProgramaNRPROGSERV" << "NRPROGSERV" << 10
                                     << "Programação" << 10 << false << "" << false << true;
    QTest::newRow("schedule company") << "cdsPrograma" << 2 << "cdsProgramaSGCIA" << "SGCIA" << 5 << "Companhia" << 5
                                      << false << "" << false << true;
    // The field name is an SQL expression, so the member name drops its punctuation. The value
    // joins the 10 places of the schedule number and 4 of the company, giving 14, the same form as
    // the keys the clearing tests put in stPrograma.
    QTest::newRow("schedule key, hidden") << "cdsPrograma" << 3 << "cdsProgramaPNRPROGSERVPCDCIA"
                                          << "P.NRPROGSERV||P.CDCIA" << 14 << "P.NRPROGSERV||P.CDCIA" << 14 << false
                                          << "" << false << false;
}

void TestScreenDefinition::queryField()
{
    QFETCH(QString, dataSet);
    QFETCH(int, index);
    QFETCH(QString, member);
    QFETCH(QString, fieldName);
    QFETCH(int, size);
    QFETCH(QString, label);
    QFETCH(int, displayWidth);
    QFETCH(bool, required);
    QFETCH(QString, editMask);
    QFETCH(bool, fixed);
    QFETCH(bool, visible);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    QObject *owner = s->component(dataSet);
    kdr::TDataSet *ds = qobject_cast<kdr::TDataSet *>(owner);
    // A TDialectQuery is not where the fields are: they belong to the data set it returns from
    // Query(). cdsPrograma is a data set itself and keeps the result of the first cast.
    if (auto *q = qobject_cast<kdr::TDialectQuery *>(owner))
        ds = q->Query();
    QVERIFY(ds);
    QVERIFY(index < ds->Fields().size());
    kdr::TField *field = ds->Fields().at(index);
    QCOMPARE(field, s->component(member));
    QCOMPARE(field->FieldName(), fieldName);
    QCOMPARE(field->Size(), size);
    QCOMPARE(field->DisplayLabel(), label);
    QCOMPARE(field->DisplayWidth(), displayWidth);
    QCOMPARE(field->Required(), required);
    // Read by name, since a field without such a property then gives an empty text, which fits the
    // rows with no mask.
    QCOMPARE(field->property("EditMask").toString(), editMask);
    QCOMPARE(field->FixedChar(), fixed);
    QCOMPARE(field->Visible(), visible);
}

// The data source of a query must point at the inner data set, not at the TDialectQuery around it.
void TestScreenDefinition::dataSources_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("innerQuery");
    QTest::newRow("branches") << "dtsFilial" << "qryFilial" << true;
    QTest::newRow("companies") << "dtsCompanhia" << "qryCompanhia" << true;
    QTest::newRow("schedules") << "dtsPrograma" << "cdsPrograma" << false;
}

void TestScreenDefinition::dataSources()
{
    QFETCH(QString, source);
    QFETCH(QString, owner);
    QFETCH(bool, innerQuery);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    auto *ds = qobject_cast<kdr::TDataSource *>(s->component(source));
    QVERIFY(ds);
    QObject *o = s->component(owner);
    QObject *expected = innerQuery ? qobject_cast<kdr::TDialectQuery *>(o)->Query() : o;
    QVERIFY(expected);
    QCOMPARE(static_cast<QObject *>(ds->DataSet()), expected);
}

void TestScreenDefinition::messages()
{
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    // Each entry is a key, a bar and the text; order and count are compared too. The data entry
    // starts with a space because it follows the quoted date in the message that dateExit()
    // expects.
    const QStringList expected{
        "Arq_Rel_Err|O arquivo contendo a definição do relatório de código '%s' não foi encontrado no diretório '%s'.",
        "NovoCaption|Título do relatório",
        "NovoPrompt|Informe o título do relatório:",
        "VD_TRAD|Validando tradução de relatórios",
        "Filial_nCad|Filial não cadastrada.",
        "Filial|Filial",
        "Filial_Deve|Filial deve ser informada.",
        "Nao_Programacao|Não há Programação de serviços para a(s) companhia(s) no período informado.",
        "Programacao|Programação",
        "Companhia|Companhia",
        "Periodo|Período deve ser informado.",
        "Filial_D|Filial deve ser informada.",
        "Comp_deve|Companhia deve ser informada.",
        "Prog_deve|Programação deve ser informada.",
        "Menor|Data Inicial deve ser menor que a Data Final.",
        "data| não é uma data válida.",
        "Sit_Deve|Situação deve ser informada.",
    };
    QCOMPARE(s->msgPadrao->Messages(), expected);
}

void TestScreenDefinition::eventBinding_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("handler");
    const char *rows[][3] = {
        {"", "OnCreate", "FormCreate"},
        {"", "OnActivate", "FormActivate"},
        {"", "OnClose", "FormClose"},
        {"netProgrServ", "BeforeConnect", "netProgrServBeforeConnect"},
        {"edtCodFilial", "OnChange", "edtCodFilialChange"},
        {"edtCodFilial", "OnExit", "edtCodFilialExit"},
        {"btnFilial", "OnBeforePesq", "btnFilialBeforePesq"},
        {"btnFilial", "OnAfterPesq", "btnFilialAfterPesq"},
        // With OnClick bound the branch button would no longer run its lookup.
        {"btnFilial", "OnClick", ""},
        {"rdbTComp", "OnClick", "rdbTCompClick"},
        {"rdbLComp", "OnClick", "rdbLCompClick"},
        {"btnComp", "OnClick", "btnCompClick"},
        {"rdbTProgr", "OnClick", "rdbTProgrClick"},
        {"rdbLProgr", "OnClick", "rdbLProgrClick"},
        {"btnProgr", "OnClick", "btnProgrClick"},
        {"dteDe", "OnChange", "dteDeChange"},
        {"dteDe", "OnExit", "dteDeExit"},
        {"dteAte", "OnChange", "dteAteChange"},
        {"dteAte", "OnExit", "dteAteExit"},
        {"chkPendente", "OnClick", "chkPendenteClick"},
        {"chkCancelado", "OnClick", "chkCanceladoClick"},
        {"chkGerado", "OnClick", "chkGeradoClick"},
        {"rpddPadrao", "BeforeGetQueryParams", "rpddPadraoBeforeGetQueryParams"},
    };
    for (const auto &r : rows)
        QTest::addRow("%s %s", *r[0] ? r[0] : "form", r[1])
            << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]) << QString::fromLatin1(r[2]);
}

void TestScreenDefinition::eventBinding()
{
    QFETCH(QString, component);
    QFETCH(QString, event);
    QFETCH(QString, handler);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    // The component is held as a QObject; dynamic_cast reaches its EventHost side and gives null
    // if it has none.
    auto *host = dynamic_cast<kdr::EventHost *>(componentOf(s, component));
    QVERIFY(host);
    kdr::EventBase *e = host->event(event);
    QVERIFY2(e, qPrintable(event));
    QCOMPARE(QString::fromLatin1(e->handlerName()), handler);
    // Name and bound state are checked apart, so OnClick of btnFilial needs both an empty name and
    // no assigned handler.
    QCOMPARE(e->assigned(), !handler.isEmpty());
}

// Checks the order twice: by the TabOrder numbers of the controls directly inside grbDadosRel,
// then by the focus chain Qt walks, which also enters the boxes.
void TestScreenDefinition::tabOrder()
{
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    QList<QWidget *> kids;
    for (QObject *o : s->grbDadosRel->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // Keeps the widgets the screen knows under their own name and that have a TabOrder, so
        // other children don't disturb the list.
        if (w && s->component(w->objectName()) == w && w->property("TabOrder").isValid())
            kids << w;
    }
    std::stable_sort(kids.begin(), kids.end(), [](QWidget *a, QWidget *b) {
        return a->property("TabOrder").toInt() < b->property("TabOrder").toInt();
    });
    QStringList names;
    for (QWidget *w : kids)
        names << w->objectName();
    // The numbers behind this are 0, 1, 2, 3, 4, 6 and 7. Nothing here has 5; the gap doesn't
    // matter, as the sort looks at the relative order.
    QCOMPARE(names, (QStringList{"Companhia", "GroupBox1", "GroupBox3", "GroupBox2", "panRelat", "edtNameFilial",
                                 "edtCodFilial"}));

    // Tab walks the controls that take focus in that order, inside each box first.
    const QStringList expectedChain{"rdbTComp", "rdbLComp",     "dteDe",     "dteAte",  "chkPendente",
                                    "chkCancelado", "chkGerado", "rdbTProgr", "rdbLProgr", "cbbReportNames",
                                    "edtCodFilial"};
    QStringList chain;
    QWidget *w = s->rdbTComp;
    // The focus chain is a ring that includes widgets Tab skips, so other names are passed over
    // and a name already met is not added again. The limit of 200 steps ends the walk if an
    // expected control never turns up.
    for (int i = 0; i < 200 && chain.size() < expectedChain.size(); ++i, w = w->nextInFocusChain()) {
        if (expectedChain.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain << w->objectName();
    }
    QCOMPARE(chain, expectedChain);
}

QTEST_MAIN(TestScreenDefinition)
#include "tst_screendefinition.moc"
