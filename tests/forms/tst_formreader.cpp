// The form reader against the base report form: a derived form changes inherited
// components, adds its own and binds its handlers; every kind of mistake in a definition is
// an error naming it.
#include "components/tfrmreportbase.h"
#include "components/tmessagetable.h"
#include "core/exception.h"
#include "forms/createform.h"
#include "forms/formreader.h"
#include "support/scriptedinteraction.h"
#include "vcl/application.h"
#include "vcl/extctrls.h"
#include "vcl/stdctrls.h"
#include "vcl/tclientdataset.h"
#include "vcl/tdatasource.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace kdr;

// A report screen as the module writes them.
class TfrmTestReport : public TfrmReportBase
{
    Q_OBJECT
public:
    explicit TfrmTestReport(QWidget *parent = nullptr) : TfrmReportBase(parent)
    {
        // Each call ties a name in the definition to the address of a member, which the reader
        // fills when the definition is applied. A bound name must exist as a component of a class
        // that fits the member; memberErrors covers both ways this can fail.
        bindComponent("edtCodigo", &edtCodigo);
        bindComponent("chkAtivo", &chkAtivo);
        bindComponent("rdbPendente", &rdbPendente);
        bindComponent("dtsFiliais", &dtsFiliais);
    }

    // These stay null from construction until the definition has been applied, so constructor code
    // cannot use them. They point at components held by the form and are not deleted through these
    // members.
    TEdit *edtCodigo = nullptr;
    TCheckBox *chkAtivo = nullptr;
    TRadioButton *rdbPendente = nullptr;
    TDataSource *dtsFiliais = nullptr;

    // Tests compare the whole list, so a handler that runs twice, too early or out of order shows
    // up as well as one that is missing.
    QStringList calls; // handler and sender name, in order

    // Takes the place of the base form's FormCreate, which the base definition binds.
    Q_INVOKABLE void FormCreate(QObject *Sender)
    {
        // Records two flags as 1 or 0: whether the sender is the form itself, and whether the
        // members were already bound. A correct creation therefore gives "FormCreate:1:1"; running
        // before binding would give "FormCreate:1:0".
        calls << QStringLiteral("FormCreate:%1:%2").arg(Sender == this).arg(edtCodigo != nullptr);
    }
    // The definition names its handlers as text, so they are declared Q_INVOKABLE to be listed in
    // Qt's meta-object. The name and the argument list both matter: definitionErrors binds this
    // one to OnClose and expects a refusal.
    Q_INVOKABLE void edtCodigoChange(QObject *Sender) { calls << QStringLiteral("edtCodigoChange:") + Sender->objectName(); }
    Q_INVOKABLE void chkAtivoClick(QObject *Sender) { calls << QStringLiteral("chkAtivoClick:") + Sender->objectName(); }
    Q_INVOKABLE void btnExecutarClick(QObject *Sender) { calls << QStringLiteral("btnExecutarClick:") + Sender->objectName(); }
};

// Declares a member the definitions do not have.
class TfrmMissingMember : public TfrmTestReport
{
    Q_OBJECT
public:
    explicit TfrmMissingMember(QWidget *parent = nullptr) : TfrmTestReport(parent)
    {
        // The constructor only registers the name, so nothing fails here; the error comes when
        // FormReader::apply looks for the component.
        bindComponent("edtFalta", &edtFalta);
    }
    TEdit *edtFalta = nullptr;
};

// Declares an inherited component with a class other than the definition's.
class TfrmWrongMember : public TfrmTestReport
{
    Q_OBJECT
public:
    explicit TfrmWrongMember(QWidget *parent = nullptr) : TfrmTestReport(parent)
    {
        // The component lblCodTela is a TLabel while the member is a TEdit pointer. The reader has
        // to check the class before it stores the pointer, or the member would address an object
        // of the wrong type.
        bindComponent("lblCodTela", &lblAsEdit);
    }
    TEdit *lblAsEdit = nullptr;
};

// Its definition is whatever a test writes.
class TfrmBroken : public TfrmReportBase
{
    Q_OBJECT
public:
    explicit TfrmBroken(QWidget *parent = nullptr) : TfrmReportBase(parent) {}
};

namespace {

// Parses JSON written inside a test. A syntax error there is a mistake in the test, not a result
// to check, so it aborts the run at once instead of passing as an error of the reader.
QJsonObject doc(const char *json)
{
    QJsonParseError err;
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(json), &err);
    if (err.error != QJsonParseError::NoError)
        qFatal("test document does not parse: %s", qPrintable(err.errorString()));
    return d.object();
}

// Applies the registered definitions directly, without Application()->CreateForm. OnCreate is
// bound but not fired on this path, which is why handlersBound finds no FormCreate entry in calls.
// The caller owns the form.
std::unique_ptr<TfrmTestReport> loadedForm()
{
    auto form = std::make_unique<TfrmTestReport>();
    FormReader::apply(form.get());
    return form;
}

// An empty name stands for the form itself, so the data tables can address form and component
// properties through one column. The const_cast is needed because the form comes in as const and
// the result is a plain QObject pointer.
QObject *named(const TForm &form, const QString &name)
{
    return name.isEmpty() ? const_cast<TForm *>(&form) : form.component(name);
}

} // namespace

// Qt Test runs the private slots in declaration order, with initTestCase first. A slot ending in
// _data fills the table for the slot of the same name, which then runs once for each row.
class TestFormReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void inheritance();
    void readBack_data();
    void readBack();
    void borderStyle_data();
    void borderStyle();
    void handlersBound();
    void derivedHandlerReplacesBase();
    void tabOrder();
    void definitionErrors_data();
    void definitionErrors();
    void memberErrors();
    void createFormFailure_data();
    void createFormFailure();
    void closedReportScreenIsFreed();
};

void TestFormReader::initTestCase()
{
    // Has to happen before any form is loaded, since FormReader::apply receives only the form and
    // finds the definition by class name. The path is a Qt resource, so the JSON must be built
    // into the test program.
    FormReader::registerDefinition(QStringLiteral("TfrmTestReport"), QStringLiteral(":/test/forms/TfrmTestReport.json"));
}

void TestFormReader::inheritance()
{
    const auto form = loadedForm();

    // Every member of the base and of the derived form is bound.
    QVERIFY(form->lblCodTela && form->grbDadosRel && form->bvlSeparator && form->panRelat);
    QVERIFY(form->cbbReportNames && form->panMenu && form->lblCodRel && form->msgPadrao && form->rpddPadrao);
    QVERIFY(form->edtCodigo && form->chkAtivo && form->rdbPendente && form->dtsFiliais);

    // Added components sit where the derived definition put them, inside an inherited one.
    QCOMPARE(form->edtCodigo->parentWidget(), form->grbDadosRel);
    // grbSituacao has no member in the form class, so it is recognised by its object name. This
    // also shows that an added component can be the parent of another added one.
    QCOMPARE(form->rdbPendente->parentWidget()->objectName(), QStringLiteral("grbSituacao"));
    // Components without a bound member are still reachable by name through component(), which is
    // how the data set is fetched here.
    auto *cds = qobject_cast<TClientDataSet *>(form->component(QStringLiteral("cdsFiliais")));
    QVERIFY(cds);
    // A non-visual component has no parent widget, so its QObject parent is the form, which then
    // deletes it along with the rest.
    QCOMPARE(cds->parent(), form.get());
    // The definition gives DataSet as a component name; the reader must turn that name into the
    // object itself.
    QCOMPARE(form->dtsFiliais->DataSet(), cds);

    // The base's own texts come through untouched.
    QCOMPARE(form->msgPadrao->Text(QStringLiteral("NovoCaption")), QStringLiteral("Título do relatório"));
    QVERIFY(form->lblCodTela->font().bold());

    // An event the derived form empties is unbound; the base's others stay.
    QVERIFY(!form->OnActivate.assigned());
    QVERIFY(form->OnClose.assigned());
    QVERIFY(form->OnCreate.assigned());
}

void TestFormReader::readBack_data()
{
    QTest::addColumn<QString>("component"); // empty: the form
    QTest::addColumn<QString>("property");
    // The column holds a QVariant because the properties differ in type: text, whole numbers and
    // booleans share one table.
    QTest::addColumn<QVariant>("value");

    QTest::newRow("form caption changed") << "" << "Caption" << QVariant(QStringLiteral("Relatório de teste"));
    QTest::newRow("form height changed") << "" << "ClientHeight" << QVariant(300);
    QTest::newRow("form width inherited") << "" << "ClientWidth" << QVariant(400);
    QTest::newRow("inherited caption changed") << "lblCodTela" << "Caption" << QVariant(QStringLiteral("R0001"));
    // Together with the next row this shows that properties are merged one by one: the derived
    // definition changes Left to 240, and Top keeps the inherited 7 although the component was
    // mentioned again.
    QTest::newRow("inherited position changed") << "lblCodTela" << "Left" << QVariant(240);
    QTest::newRow("inherited position kept") << "lblCodTela" << "Top" << QVariant(7);
    QTest::newRow("inherited group caption changed") << "grbDadosRel" << "Caption" << QVariant(QStringLiteral("Filtros"));
    QTest::newRow("base button hint") << "btnVisualizar" << "Hint" << QVariant(QStringLiteral("Mostrar o relatório na tela"));
    QTest::newRow("base combo size") << "cbbReportNames" << "Width" << QVariant(320);
    QTest::newRow("added edit hint") << "edtCodigo" << "Hint" << QVariant(QStringLiteral("Código da filial"));
    QTest::newRow("added edit tab order") << "edtCodigo" << "TabOrder" << QVariant(2);
    QTest::newRow("added edit own property") << "edtCodigo" << "MaxLength" << QVariant(4);
    QTest::newRow("added radio checked") << "rdbPendente" << "Checked" << QVariant(true);
    QTest::newRow("added radio unchecked") << "rdbCancelado" << "Checked" << QVariant(false);
    QTest::newRow("disabled") << "edtOculto" << "Enabled" << QVariant(false);
    QTest::newRow("never disabled") << "edtCodigo" << "Enabled" << QVariant(true);
    QTest::newRow("hidden") << "edtOculto" << "Visible" << QVariant(false);
    // The form is not shown in this test, so QWidget::isVisible would be false for edtCodigo too.
    // Expecting true here means that Visible reports the control's own setting, not whether it is
    // on screen now.
    QTest::newRow("never hidden") << "edtCodigo" << "Visible" << QVariant(true);
    QTest::newRow("no tab stop") << "edtOculto" << "TabStop" << QVariant(false);
    QTest::newRow("tab stop by default") << "edtCodigo" << "TabStop" << QVariant(true);
}

void TestFormReader::readBack()
{
    QFETCH(QString, component);
    QFETCH(QString, property);
    QFETCH(QVariant, value);

    const auto form = loadedForm();
    QObject *o = named(*form, component);
    QVERIFY2(o, qPrintable(component));
    QCOMPARE(FormReader::readProperty(o, property), value);
}

void TestFormReader::borderStyle_data()
{
    // The literals are wrapped in QByteArray because Qt Test stores a bare string literal as a
    // QString, which would not match this column's type.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<QSize>("size");

    // A document with only the class changes nothing, so this row gives the starting point: width
    // 400 from the base definition and height 300 from the derived one.
    QTest::newRow("inherited single border: fixed size") << QByteArray(R"({"class": "TfrmTestReport"})") << false
                                                        << QSize(400, 300);
    QTest::newRow("derived form made sizeable") << QByteArray(R"({"class": "TfrmTestReport",
        "properties": {"BorderStyle": "bsSizeable"}})") << true << QSize(400, 300);
    QTest::newRow("derived form resized, still fixed") << QByteArray(R"({"class": "TfrmTestReport",
        "properties": {"ClientWidth": 520, "ClientHeight": 410}})") << false << QSize(520, 410);
    // Only the width is given, so the height stays at 300 and the expected size is 300 by 300.
    QTest::newRow("dialog border after sizeable") << QByteArray(R"({"class": "TfrmTestReport",
        "properties": {"BorderStyle": "bsDialog", "ClientWidth": 300}})") << false << QSize(300, 300);
}

void TestFormReader::borderStyle()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, resizable);
    QFETCH(QSize, size);

    const auto form = loadedForm();
    // Lays a second document over a form that is already loaded, as a further derived definition
    // would. The last argument is the origin quoted in error messages; the content comes from the
    // JSON passed in.
    FormReader::applyDocument(form.get(), doc(json.constData()), QStringLiteral("teste.json"));
    QCOMPARE(form->size(), size);
    // A fixed form has equal minimum and maximum sizes. For the 520 by 410 row both must be 520 by
    // 410, so the comparison gives false and matches resizable.
    QCOMPARE(form->minimumSize() != form->maximumSize(), resizable);
    // Checks that the limits moved along with the size. Limits left at the earlier 400 by 300
    // would still look fixed to the line above.
    if (!resizable)
        QCOMPARE(form->maximumSize(), size);
}

void TestFormReader::handlersBound()
{
    const auto form = loadedForm();
    form->edtCodigo->setText(QStringLiteral("1"));
    // No mouse click is involved: changing the state from code is enough to fire OnClick on a
    // check box.
    form->chkAtivo->setChecked(true);
    qobject_cast<TButton *>(form->component(QStringLiteral("btnExecutar")))->click();
    // The exact list also proves that loading the definition, which sets properties on these same
    // controls, left no handler calls behind.
    QCOMPARE(form->calls, (QStringList{"edtCodigoChange:edtCodigo", "chkAtivoClick:chkAtivo", "btnExecutarClick:btnExecutar"}));
}

void TestFormReader::derivedHandlerReplacesBase()
{
    // The base definition binds OnCreate to FormCreate; on the derived form that is its own.
    TfrmTestReport *form = nullptr;
    Application()->CreateForm(form);
    // The form is neither shown nor closed in this test, so nothing else would free it; the test
    // takes ownership as soon as it has the pointer.
    const std::unique_ptr<TfrmTestReport> owner(form);
    QVERIFY(form);
    // The base definition holds only the handler's name. It is resolved on the actual object, so
    // the FormCreate declared by the derived class is the one that runs.
    QCOMPARE(form->OnCreate.handlerName(), QByteArray("FormCreate"));
    QCOMPARE(form->calls, QStringList{"FormCreate:1:1"}); // once, after the members were bound
}

void TestFormReader::tabOrder()
{
    const auto form = loadedForm();
    form->show();
    QApplication::setActiveWindow(form.get());
    form->activateWindow();
    // Keyboard focus exists only in an active window. Without this wait focusWidget() could still
    // be null and the key presses below would have no target.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    // By TabOrder within each parent, a parent's children where the parent stands; controls
    // without TabOrder keep their definition order; no tab stop, no focus.
    const QStringList expected = {"btnVisualizar", "btnImprimir", "btnPdf",    "btnCsv",      "btnXlsx",
                                  "cbbReportNames", "btnExecutar", "chkAtivo", "edtCodigo", "rdbPendente",
                                  "rdbCancelado"};
    QWidget *first = qobject_cast<QWidget *>(form->component(expected.first()));
    first->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), first);
    QStringList visited = {first->objectName()};
    // Presses Tab eleven times for the eleven expected controls, so visited ends with twelve
    // names: the starting control, the ten after it and the one reached by wrapping round.
    for (int i = 1; i <= expected.size(); ++i) {
        // The target is asked for again on each pass because the previous Tab has moved the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    // edtOculto is absent from the expected names: it is disabled, hidden and has no tab stop, so
    // the focus must pass it by.
    QCOMPARE(visited.mid(0, expected.size()), expected);
    QCOMPARE(visited.last(), expected.first()); // and round again
}

void TestFormReader::definitionErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    // Fragments that must all occur in the message, in any order. They are mostly names from the
    // faulty document, so that whoever wrote the definition can find the place.
    QTest::addColumn<QStringList>("named"); // what the message must name

    QTest::newRow("unknown class") << QByteArray(R"({"class": "TfrmTestReport", "components": [
        {"name": "edtNovo", "class": "TEditoDeTexto"}]})") << QStringList{"TEditoDeTexto", "edtNovo"};
    QTest::newRow("unknown property of an inherited component") << QByteArray(R"({"class": "TfrmTestReport",
        "components": [{"name": "lblCodTela", "properties": {"Legenda": "x"}}]})") << QStringList{"Legenda", "lblCodTela"};
    // Left belongs to visual controls. A data set has no position on the form, so the property is
    // refused instead of being ignored.
    QTest::newRow("unknown property of a new component") << QByteArray(R"({"class": "TfrmTestReport",
        "components": [{"name": "cdsNovo", "class": "TClientDataSet", "properties": {"Left": 10}}]})")
        << QStringList{"Left", "cdsNovo"};
    QTest::newRow("unknown property of the form") << QByteArray(R"({"class": "TfrmTestReport",
        "properties": {"Titulo": "x"}})") << QStringList{"Titulo"};
    // An entry without a class refers to a component that already exists, so an unknown name is an
    // error and does not create anything.
    QTest::newRow("unknown inherited component") << QByteArray(R"({"class": "TfrmTestReport", "components": [
        {"name": "lblNaoHerdado", "properties": {"Caption": "x"}}]})") << QStringList{"lblNaoHerdado"};
    // An entry with a class adds a component, so reusing an inherited name is a clash, even with
    // the same class as the existing component.
    QTest::newRow("component named twice") << QByteArray(R"({"class": "TfrmTestReport", "components": [
        {"name": "lblCodTela", "class": "TLabel"}]})") << QStringList{"lblCodTela"};
    // There is no name to quote, so the message must say "sem nome" in its place.
    QTest::newRow("component without a name") << QByteArray(R"({"class": "TfrmTestReport", "components": [
        {"class": "TLabel"}]})") << QStringList{"sem nome"};
    QTest::newRow("unknown handler") << QByteArray(R"({"class": "TfrmTestReport", "components": [
        {"name": "btnVisualizar", "events": {"OnClick": "btnSemTratadorClick"}}]})")
        << QStringList{"btnSemTratadorClick", "OnClick", "btnVisualizar"};
    // The handler exists, but it takes only the sender, and OnClose needs a different argument
    // list. The message must speak of the arguments, which sets this case apart from an unknown
    // handler.
    QTest::newRow("handler with other arguments") << QByteArray(R"({"class": "TfrmTestReport",
        "events": {"OnClose": "edtCodigoChange"}})") << QStringList{"edtCodigoChange", "OnClose", "argumentos"};
    QTest::newRow("unknown event") << QByteArray(R"({"class": "TfrmTestReport", "components": [
        {"name": "btnVisualizar", "events": {"OnDblClick": "btnExecutarClick"}}]})")
        << QStringList{"OnDblClick", "btnVisualizar"};
    QTest::newRow("event of a component without events") << QByteArray(R"({"class": "TfrmTestReport",
        "components": [{"name": "msgPadrao", "events": {"OnChange": "edtCodigoChange"}}]})")
        << QStringList{"OnChange", "msgPadrao"};
    QTest::newRow("reference to a missing component") << QByteArray(R"({"class": "TfrmTestReport", "components": [
        {"name": "dtsNovo", "class": "TDataSource", "properties": {"DataSet": "cdsNaoExiste"}}]})")
        << QStringList{"cdsNaoExiste", "DataSet", "dtsNovo"};
    // lblCodTela exists but is a label, so finding the name is not enough; the class of the target
    // is checked as well.
    QTest::newRow("reference to a component of another class") << QByteArray(R"({"class": "TfrmTestReport",
        "components": [{"name": "dtsNovo", "class": "TDataSource", "properties": {"DataSet": "lblCodTela"}}]})")
        << QStringList{"lblCodTela", "DataSet"};
    // Both the property and the component cdsFiliais exist. The refusal comes from Query having no
    // way to be set.
    QTest::newRow("reference to a read-only property") << QByteArray(R"({"class": "TfrmTestReport",
        "components": [{"name": "qryNova", "class": "TDialectQuery", "properties": {"Query": "cdsFiliais"}}]})")
        << QStringList{"Query", "qryNova", "cdsFiliais"};
    QTest::newRow("number expected") << QByteArray(R"({"class": "TfrmTestReport", "components": [
        {"name": "lblCodTela", "properties": {"Left": "esquerda"}}]})") << QStringList{"Left", "lblCodTela"};
    QTest::newRow("unknown enumeration value") << QByteArray(R"({"class": "TfrmTestReport", "components": [
        {"name": "bvlSeparator", "properties": {"Shape": "bsCircle"}}]})") << QStringList{"bsCircle", "Shape"};
    QTest::newRow("unknown colour") << QByteArray(R"({"class": "TfrmTestReport", "components": [
        {"name": "edtCodigo", "properties": {"Color": "clRoxo"}}]})") << QStringList{"clRoxo", "Color"};
    // A label needs a parent widget, and msgPadrao is not one, so nested components are refused
    // there.
    QTest::newRow("children under a non-visual component") << QByteArray(R"({"class": "TfrmTestReport",
        "components": [{"name": "msgPadrao", "components": [{"name": "lblNovo", "class": "TLabel"}]}]})")
        << QStringList{"msgPadrao"};
    QTest::newRow("no form class") << QByteArray(R"({"components": []})") << QStringList{"class"};
}

void TestFormReader::definitionErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, named);

    // A new form for each row, so that whatever a faulty document changed before it was refused
    // cannot affect the next row.
    const auto form = loadedForm();
    const QString origin = QStringLiteral("teste.json");
    try {
        FormReader::applyDocument(form.get(), doc(json.constData()), origin);
        QFAIL("the definition was accepted");
    } catch (const Exception &e) {
        const QString m = e.message();
        // The class name in this prefix must come from the form object, since the row "no form
        // class" has a document without one and is held to the same text.
        QVERIFY2(m.startsWith(QStringLiteral("Definição do formulário TfrmTestReport (teste.json)")), qPrintable(m));
        // An error found deep inside a component may pass through several levels on its way out,
        // and only one of them may add the prefix.
        QVERIFY2(m.count(QStringLiteral("Definição do formulário")) == 1, qPrintable(m)); // said once
        for (const QString &n : named)
            QVERIFY2(m.contains(n), qPrintable(QStringLiteral("'%1' not in: %2").arg(n, m)));
    }
}

void TestFormReader::memberErrors()
{
    // No definition is registered here under this class name, so the form relies on those of its
    // ancestors, and none of them has an edtFalta.
    TfrmMissingMember missing;
    try {
        FormReader::apply(&missing);
        QFAIL("a member without a component was accepted");
    } catch (const Exception &e) {
        QVERIFY2(e.message().contains(QStringLiteral("edtFalta")), qPrintable(e.message()));
        // The message must give the class of the form being loaded, not that of the ancestor whose
        // definition was read.
        QVERIFY2(e.message().contains(QStringLiteral("TfrmMissingMember")), qPrintable(e.message()));
    }

    TfrmWrongMember wrong;
    try {
        FormReader::apply(&wrong);
        QFAIL("a member of another class was accepted");
    } catch (const Exception &e) {
        QVERIFY2(e.message().contains(QStringLiteral("lblCodTela")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("TLabel")), qPrintable(e.message()));
    }
    // The refused component must not have been stored: a null pointer is expected, not a label
    // seen through a TEdit pointer.
    QCOMPARE(wrong.lblAsEdit, nullptr);
}

void TestFormReader::createFormFailure_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QStringList>("named");

    QTest::newRow("definition file missing") << QByteArray() << QStringList{"TfrmBroken.json"};
    // The object is cut off before its closing brace, so parsing fails and only the file name can
    // tell where.
    QTest::newRow("definition not JSON") << QByteArray("{\"class\": \"TfrmBroken\",") << QStringList{"TfrmBroken.json"};
    // The file parses but its content is wrong. The message must then give both the offending
    // class and the file it came from.
    QTest::newRow("unknown class inside")
        << QByteArray(R"({"class": "TfrmBroken", "components": [{"name": "x", "class": "TNaoHa"}]})")
        << QStringList{"TNaoHa", "TfrmBroken.json"};
    // Grown past the bound after a valid start: refused by its size, never read.
    QTest::newRow("definition beyond the bound") << QByteArray("large") << QStringList{"TfrmBroken.json", "passa de 4096 KiB"};
}

void TestFormReader::createFormFailure()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, named);

    // The directory and its file are removed when the row ends. Each row gets its own, so the
    // missing-file row cannot find a definition written by another.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("TfrmBroken.json"));
    if (!content.isEmpty()) {
        // The file object lives only inside this block, so it is closed and its data written out
        // before the form is created.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The word "large" is a marker and not file content: this branch builds the oversized file
        // instead of keeping it in the table.
        if (content == "large") {
            f.write(R"({"class": "TfrmBroken"})");
            // One byte over is the smallest size that must be refused. With the 4096 KiB named in
            // the message, or 4194304 bytes, the file has 4194305. The padding also spoils the
            // JSON, so the test demands the size text to tell this refusal from a parse error.
            QVERIFY(f.resize(FormReader::maxFileBytes + 1));
        } else {
            f.write(content);
        }
    }
    // Registering a path does not require the file to exist; a missing one is reported when the
    // form is created. Each row registers the class again, and its own path must replace the
    // previous one.
    FormReader::registerDefinition(QStringLiteral("TfrmBroken"), path);

    TfrmBroken *ref = nullptr;
    try {
        Application()->CreateForm(ref);
        QFAIL("the form was created");
    } catch (const Exception &e) {
        for (const QString &n : named)
            QVERIFY2(e.message().contains(n), qPrintable(QStringLiteral("'%1' not in: %2").arg(n, e.message())));
    }
    // After a failure the caller's pointer must still be null, so that it cannot lead to a partly
    // built form.
    QCOMPARE(ref, nullptr);
}

void TestFormReader::closedReportScreenIsFreed()
{
    TfrmTestReport *form = nullptr;
    Application()->CreateForm(form);
    // QPointer turns null when the object is destroyed, which makes the deletion visible without
    // touching freed memory. Unlike derivedHandlerReplacesBase, no unique_ptr holds the form,
    // because closing it is what frees it and a second owner would delete it twice.
    QPointer<TfrmTestReport> guard(form);
    form->show();
    QVERIFY(form->Close());
    // Keeps processing events while it waits, so a deletion that is deferred to the event loop
    // still counts.
    QTRY_VERIFY(guard.isNull());
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT classes are declared in this source file and not in a header.
QTEST_MAIN(TestFormReader)
#include "tst_formreader.moc"
