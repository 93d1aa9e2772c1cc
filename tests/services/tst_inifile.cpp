// The one settings reader: what a value is, and which files it refuses.
#include "core/exception.h"
#include "core/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Writes small settings files as raw bytes and reads them back through IniFile. The values and
// lists tests check what comes out for a key, with and without quotes, comments and defaults; the
// refused tests expect a kdr::Exception, either from opening the file or from one of the typed
// readers number(), flag() and text(). All of them go through write(), which reuses one path in a
// temporary directory, so a reader must be done with one file before the next is written.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void lists();
    void refused_data();
    void refused();

private:
    QString write(const QByteArray &contents);
    // Lives as long as the test object and removes its directory on destruction. It is also the
    // base for the relative paths checked in lists().
    QTemporaryDir m_dir;
};

// Takes bytes rather than a string so that rows can hold a byte order mark, a NUL or text that is
// not UTF-8.
QString TestIniFile::write(const QByteArray &contents)
{
    // The same name each time: WriteOnly truncates the file, so nothing of the previous row
    // remains. The file is closed when f goes out of scope, before the caller opens the path.
    const QString path = m_dir.filePath(QStringLiteral("settings.ini"));
    QFile f(path);
    // A short write also stops the run, since a cut-off file could be refused for the wrong reason
    // and let a refusal row pass.
    if (!f.open(QIODevice::WriteOnly) || f.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestIniFile::values_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // "<absent>" when the key is not there
    QTest::newRow("group and key") << QByteArray("[server]\nport=7031\n") << "server/port" << "7031";
    QTest::newRow("blanks around") << QByteArray("  [server]  \n  port =  7031  \n") << "server/port" << "7031";
    QTest::newRow("comment after the value") << QByteArray("[server]\nlisten=127.0.0.1:7031   ; where\n")
                                             << "server/listen" << "127.0.0.1:7031";
    // Quotes keep what an unquoted value loses: the blanks at both ends and everything from the
    // semicolon on.
    QTest::newRow("quoted value keeps ; and blanks") << QByteArray("[a]\nb=\" x;y \"\n") << "a/b" << " x;y ";
    QTest::newRow("escaped quote") << QByteArray("[a]\nb=\"say \\\"hi\\\"\"\n") << "a/b" << "say \"hi\"";
    QTest::newRow("top-level key") << QByteArray("b=1\n[a]\nc=2\n") << "b" << "1";
    // Keys under [General] are looked up without a group, as "b" and not "General/b".
    QTest::newRow("General is the top level") << QByteArray("[General]\nb=1\n") << "b" << "1";
    QTest::newRow("comment lines and CRLF") << QByteArray("; one\r\n# two\r\n[a]\r\nb=3\r\n") << "a/b" << "3";
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[a]\nb=4\n") << "a/b" << "4";
    QTest::newRow("keys are case-sensitive") << QByteArray("[a]\nB=5\n") << "a/b" << "<absent>";
    // Present but empty differs from absent; defaults depend on it, as lists() shows.
    QTest::newRow("empty value is present") << QByteArray("[a]\nb=\n") << "a/b" << "";
    QTest::newRow("last of a repeated key") << QByteArray("[a]\nb=1\nb=2\n") << "a/b" << "2";
}

void TestIniFile::values()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const kdr::IniFile ini(write(contents));
    // Checked both ways, so a key that should be absent fails here if it is found, and value() is
    // asked only for keys that exist.
    QCOMPARE(ini.contains(key), expected != QLatin1String("<absent>"));
    if (ini.contains(key))
        QCOMPARE(ini.value(key), expected);
}

void TestIniFile::lists()
{
    // Four separators' worth of cases in one value: a relative path, resolved against the
    // directory of the settings file; an absolute one, kept; an empty item between two commas,
    // dropped; and a quoted one whose comma does not split it.
    const kdr::IniFile ini(write("[m]\nlist=a.so, /opt/b.so,, \"c, d.so\"\nnone=\n"));
    const QString here = m_dir.path();
    QCOMPARE(ini.paths(QStringLiteral("m/list"), {}),
             (QStringList{here + "/a.so", "/opt/b.so", here + "/c, d.so"}));
    // An empty value is a deliberate empty list and beats the default; only a missing key brings
    // the default in, and "x" then comes back as given, without the directory.
    QCOMPARE(ini.paths(QStringLiteral("m/none"), {QStringLiteral("x")}), QStringList());
    QCOMPARE(ini.paths(QStringLiteral("m/absent"), {QStringLiteral("x")}), QStringList{QStringLiteral("x")});
}

// Each refusal names the file; none repeats a value, which may be a secret.
void TestIniFile::refused_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("key"); // read with the typed reader of its kind; empty: the file itself is refused
    QTest::addColumn<QString>("message");
    // The marker s3cr3t plays the value that must not leak. It sits where the parser fails, the
    // place an error message would most easily quote.
    QTest::newRow("line without =") << QByteArray("[a]\nb=1\ns3cr3t\n") << "" << "na linha 3";
    QTest::newRow("group left open") << QByteArray("[a]\nb=1\n[s3cr3t") << "" << "na linha 3";
    QTest::newRow("quote left open") << QByteArray("[a]\nb=\"s3cr3t\n") << "" << "na linha 2";
    QTest::newRow("key missing") << QByteArray("[a]\n=s3cr3t\n") << "" << "na linha 2";
    // The length is given because a QByteArray built from a bare literal stops at the first NUL: 4
    // bytes of "[a]" and its line end, 3 of "b=1", the NUL and the last line end make 9.
    QTest::newRow("NUL byte") << QByteArray("[a]\nb=1\0\n", 9) << "" << "não é um arquivo de texto";
    // The byte E3 opens a three-byte UTF-8 sequence and "o" cannot continue it.
    QTest::newRow("Latin-1 text") << QByteArray("[a]\nb=S\xe3o\n") << "" << "não está em UTF-8";
    QTest::newRow("number out of range") << QByteArray("[a]\nnumber=70000\n") << "a/number" << "de 1 a 65535";
    // The message identifies the setting by its key, since it may not show the text it failed to
    // read.
    QTest::newRow("number holding text") << QByteArray("[a]\nnumber=s3cr3t\n") << "a/number" << "(a/number)";
    QTest::newRow("flag holding text") << QByteArray("[a]\nflag=s3cr3t\n") << "a/flag" << "Use true ou false.";
    QTest::newRow("empty text") << QByteArray("[a]\ntext=\n") << "a/text" << "Valor vazio em";
}

void TestIniFile::refused()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, key);
    QFETCH(QString, message);
    const QString path = write(contents);
    try {
        // Inside the try because rows with an empty key are refused right here, by the
        // constructor.
        const kdr::IniFile ini(path);
        // The end of the key picks the reader, so a new row must name its key after one of these
        // three kinds; any other key would reach QFAIL.
        if (key.endsWith(QLatin1String("number")))
            ini.number(key, 1, 1, 65535);
        else if (key.endsWith(QLatin1String("flag")))
            ini.flag(key, false);
        else if (key.endsWith(QLatin1String("text")))
            ini.text(key, QString());
        QFAIL("accepted");
    } catch (const kdr::Exception &e) {
        QVERIFY2(e.message().contains(path) && e.message().contains(message), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QLatin1String("s3cr3t")), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
