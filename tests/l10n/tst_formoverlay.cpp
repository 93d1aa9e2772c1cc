// A per-class overlay: applied right after the class's own definition, it changes properties of
// components that exist and nothing else; each kind of overreach is an error naming it.
#include "core/exception.h"
#include "forms/formreader.h"
#include "vcl/stdctrls.h"
#include "vcl/tform.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kdr;

// A form class known only to this test. The class name must match the key of the registrations and
// the "class" entry of the JSON documents. The constructor loads nothing, so each test decides
// when FormReader::apply runs.
class TfrmOverlayProbe : public TForm
{
    Q_OBJECT
public:
    explicit TfrmOverlayProbe(QWidget *parent = nullptr) : TForm(parent) {}
    // A handler that really exists, so the "event bound" row is refused for binding an event at
    // all and not for naming an unknown method.
    Q_INVOKABLE void chkClick(QObject *) {}
};

namespace {

// The class's own definition. Left and Checked are not touched by the overlays, and Left is read
// back to show that it survives.
const char kOwn[] = R"({"class": "TfrmOverlayProbe", "properties": {"Caption": "Próprio"},
  "components": [
    {"name": "lblNome", "class": "TLabel", "properties": {"Caption": "Nome", "Left": 5}},
    {"name": "chkAtivo", "class": "TCheckBox", "properties": {"Caption": "Ativo", "Checked": true}}
  ]})";

} // namespace

class TestFormOverlay : public QObject
{
    Q_OBJECT

private slots:
    // The own definition is registered once and stays for all tests; only the overlay changes
    // between them.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        FormReader::registerDefinition(QStringLiteral("TfrmOverlayProbe"), write(QStringLiteral("own.json"), kOwn));
    }

    // Registrations are static and outlive the test that made them. An empty path removes the
    // overlay, so each row starts with the own definition alone.
    void cleanup() { FormReader::registerOverlay(QStringLiteral("TfrmOverlayProbe"), QString()); }

    void overlayChangesOnlyWhatItNames()
    {
        // The label's entry gives no "class": it refers to a component that the own definition has
        // already created.
        useOverlay(R"({"class": "TfrmOverlayProbe", "properties": {"Caption": "Own"},
          "components": [{"name": "lblNome", "properties": {"Caption": "Name"}}]})");
        TfrmOverlayProbe form;
        FormReader::apply(&form);
        QCOMPARE(form.windowTitle(), QStringLiteral("Own"));
        QCOMPARE(FormReader::readProperty(form.component(QStringLiteral("lblNome")), QStringLiteral("Caption")).toString(),
                 QStringLiteral("Name"));
        // What the overlay leaves out keeps the own definition's values.
        QCOMPARE(FormReader::readProperty(form.component(QStringLiteral("lblNome")), QStringLiteral("Left")).toInt(), 5);
        QCOMPARE(FormReader::readProperty(form.component(QStringLiteral("chkAtivo")), QStringLiteral("Caption")).toString(),
                 QStringLiteral("Ativo"));
    }

    void removedOverlayNoLongerApplies()
    {
        useOverlay(R"({"class": "TfrmOverlayProbe", "properties": {"Caption": "Own"}})");
        // The overlay is registered and then withdrawn before any form is built, so nothing of it
        // may show in the caption.
        FormReader::registerOverlay(QStringLiteral("TfrmOverlayProbe"), QString());
        TfrmOverlayProbe form;
        FormReader::apply(&form);
        QCOMPARE(form.windowTitle(), QStringLiteral("Próprio"));
    }

    void overreachIsAnError_data()
    {
        QTest::addColumn<QByteArray>("overlay");
        QTest::addColumn<QString>("named");
        // An entry with a "class" would create a component, which an overlay may not do. The
        // message must name the component.
        QTest::newRow("new component") << QByteArray(R"({"class": "TfrmOverlayProbe", "components": [
            {"name": "lblNovo", "class": "TLabel", "properties": {"Caption": "Novo"}}]})") << "lblNovo";
        QTest::newRow("event bound") << QByteArray(R"({"class": "TfrmOverlayProbe", "components": [
            {"name": "chkAtivo", "events": {"OnClick": "chkClick"}}]})") << "OnClick";
        // No "class" here, so this is a reference to an existing component that the own definition
        // does not have.
        QTest::newRow("unknown component") << QByteArray(R"({"class": "TfrmOverlayProbe", "components": [
            {"name": "lblFalta", "properties": {"Caption": "X"}}]})") << "lblFalta";
        QTest::newRow("unknown property") << QByteArray(R"({"class": "TfrmOverlayProbe", "components": [
            {"name": "lblNome", "properties": {"Legenda": "X"}}]})") << "Legenda";
        QTest::newRow("another class") << QByteArray(R"({"class": "TfrmOutro", "properties": {"Caption": "X"}})")
                                       << "TfrmOutro";
        // The document breaks off after the first comma, so there is no component or property to
        // name and the message only has to say that it is unreadable.
        QTest::newRow("unreadable document") << QByteArray(R"({"class": "TfrmOverlayProbe", )") << "ilegível";
    }

    void overreachIsAnError()
    {
        QFETCH(QByteArray, overlay);
        QFETCH(QString, named);
        useOverlay(overlay);
        TfrmOverlayProbe form;
        try {
            // The overlay is read when the form is filled in, so the refusal is expected here and
            // not at registration. Getting past this call is the failure.
            FormReader::apply(&form);
            QFAIL("the overlay was accepted");
        } catch (const Exception &e) {
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
        }
    }

private:
    // Writes text to a file in the temporary folder and returns its path; an existing file is
    // replaced. It ends the whole run on failure because QVERIFY returns without a value and so
    // cannot be used in a function that returns a string.
    QString write(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    void useOverlay(const QByteArray &text)
    {
        FormReader::registerOverlay(QStringLiteral("TfrmOverlayProbe"), write(QStringLiteral("overlay.json"), text));
    }

    // Registrations keep paths into this folder, so it has to last as long as the tests do.
    QTemporaryDir m_dir;
};

// Forms are widgets, so a full QApplication is needed, unlike in the tests that use the GUI-less
// main.
QTEST_MAIN(TestFormOverlay)
#include "tst_formoverlay.moc"
