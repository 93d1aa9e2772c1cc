// The files a report run without a window writes, with the real host: one rule for every
// kind (PDF, XLSX, CSV). SIGINT and SIGTERM end the run with the older file kept and no
// temporary file; what a killed run (SIGKILL) leaves is removed by the next run; a link is
// followed and kept; a file protected against writing is refused.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kFilters[] = R"({"de": "2000-01-01", "ate": "2100-12-31", "companhias": "todas",
 "situacoes": ["Pendente", "Cancelado", "Mapa Gerado"], "programacoes": "todas"})";
const char kOneBranch[] = R"({"filial": "0001", "de": "2026-11-01", "ate": "2026-11-30",
 "situacoes": ["Pendente"]})";

QString write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a run leaves beside its target and in its temporary folder.
QStringList leftovers(const QString &folder, const QString &tmp)
{
    QStringList left;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.endsWith(QLatin1String(".kdr-part")))
            left << name;
    for (const QString &name : QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        left << QStringLiteral("tmp/") + name;
    return left;
}

} // namespace

class TestHostReportFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signalKeepsTheOldFile_data();
    void signalKeepsTheOldFile();
    void killedRunIsCleanedUp_data();
    void killedRunIsCleanedUp();
    void sameRuleForEveryKind_data();
    void sameRuleForEveryKind();
    void noUsableFontFails();

private:
    void start(QProcess &host, const QString &filters, const QString &database, const QString &out,
               const QStringList &as = {});
    int run(const QString &filters, const QString &database, const QString &out, QByteArray *said,
            const QStringList &as = {});
    // Starts a long report and returns once its temporary file is beside out.
    bool startLong(QProcess &host, const QString &out);

    QTemporaryDir m_dir;
    QString m_big;
    QString m_small;
    QString m_tmp;
    QProcessEnvironment m_extra; // more of the host's environment
};

void TestHostReportFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Long enough that every kind is still being written when it is stopped.
    m_big = m_dir.filePath("big.sqlite");
    QProcess mkdb;
    mkdb.start(KDR_MKDB_PATH, {"--database", m_big, "--schedules", "150000", "--today", "2026-06-30"});
    QVERIFY(mkdb.waitForFinished(120000) && mkdb.exitCode() == 0);
    m_small = m_dir.filePath("small.sqlite");
    mkdb.start(KDR_MKDB_PATH, {"--database", m_small, "--today", "2026-06-30"});
    QVERIFY(mkdb.waitForFinished(120000) && mkdb.exitCode() == 0);
    QDir(m_dir.path()).mkpath("runtime");
    QFile::setPermissions(m_dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_tmp = m_dir.filePath("tmp");
    QDir(m_dir.path()).mkpath("tmp");
    write(m_dir.filePath("all.json"), kFilters);
    write(m_dir.filePath("one.json"), kOneBranch);
}

// as: a command that runs the host as another user (with that user's folders in as's last
// element), else the host runs as this one.
void TestHostReportFiles::start(QProcess &host, const QString &filters, const QString &database, const QString &out,
                                const QStringList &as)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = as.isEmpty() ? m_dir.path() : as.last();
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_STATE_HOME", home + "/state");
    if (as.isEmpty())
        env.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
    else
        env.remove("XDG_RUNTIME_DIR");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", as.isEmpty() ? m_tmp : home + "/tmp");
    // Pieces for a PDF of any length, so that the pieces' folder is there to be left behind.
    env.insert("KDR_REPORTS_PDF_PIECE_PAGES", "64");
    for (const QString &key : m_extra.keys())
        env.insert(key, m_extra.value(key));
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList arguments{"--report", "KDR31501", "--filters", filters, "--out", out, "--database", database,
                                "--no-local-server"};
    if (as.isEmpty())
        host.start(KDR_HOST_PATH, arguments);
    else
        host.start(as.first(), as.mid(1, as.size() - 2) + QStringList{KDR_HOST_PATH} + arguments);
}

int TestHostReportFiles::run(const QString &filters, const QString &database, const QString &out, QByteArray *said,
                             const QStringList &as)
{
    QProcess host;
    start(host, filters, database, out, as);
    if (!host.waitForFinished(120000))
        return -1;
    *said = host.readAll();
    return host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
}

bool TestHostReportFiles::startLong(QProcess &host, const QString &out)
{
    start(host, m_dir.filePath("all.json"), m_big, out);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && host.state() != QProcess::NotRunning) {
        for (const QString &name : QDir(QFileInfo(out).absolutePath()).entryList(QDir::Files | QDir::Hidden))
            if (name.startsWith(QLatin1Char('.') + QFileInfo(out).fileName()) && name.endsWith(".kdr-part"))
                return true;
        QThread::msleep(2);
    }
    return false;
}

void TestHostReportFiles::signalKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("signal");
    for (const char *kind : {"pdf", "xlsx", "csv"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, SIGTERM").arg(kind))) << kind << int(SIGTERM);
        QTest::newRow(qPrintable(QStringLiteral("%1, SIGINT").arg(kind))) << kind << int(SIGINT);
    }
}

void TestHostReportFiles::signalKeepsTheOldFile()
{
    QFETCH(QString, kind);
    QFETCH(int, signal);
    QTemporaryDir folder;
    const QString out = write(folder.filePath("relatorio." + kind), "the previous report");
    QProcess host;
    QVERIFY2(startLong(host, out), host.readAll().constData());
    QCOMPARE(::kill(pid_t(host.processId()), signal), 0);
    QVERIFY(host.waitForFinished(60000));
    const QByteArray said = host.readAll();
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 128 + signal, said.constData());
    QVERIFY2(said.contains("interrompido pelo sinal"), said.constData());
    QCOMPARE(contents(out), QByteArray("the previous report"));
    QCOMPARE(leftovers(folder.path(), m_tmp), QStringList());
}

void TestHostReportFiles::killedRunIsCleanedUp_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"pdf", "xlsx", "csv"})
        QTest::newRow(kind) << kind;
}

void TestHostReportFiles::killedRunIsCleanedUp()
{
    QFETCH(QString, kind);
    QTemporaryDir folder;
    const QString out = write(folder.filePath("relatorio." + kind), "the previous report");
    QProcess host;
    QVERIFY2(startLong(host, out), host.readAll().constData());
    if (kind == QLatin1String("pdf")) {
        // The pieces' folder appears once the first reading has measured the pages.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && host.state() != QProcess::NotRunning
               && QDir(m_tmp).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
            QThread::msleep(2);
        QVERIFY2(host.state() != QProcess::NotRunning, host.readAll().constData());
    }
    QCOMPARE(::kill(pid_t(host.processId()), SIGKILL), 0);
    QVERIFY(host.waitForFinished(60000));
    QVERIFY(!leftovers(folder.path(), m_tmp).isEmpty());
    QCOMPARE(contents(out), QByteArray("the previous report"));

    QByteArray said;
    QCOMPARE(run(m_dir.filePath("one.json"), m_small, out, &said), 0);
    QCOMPARE(leftovers(folder.path(), m_tmp), QStringList());
    QVERIFY(contents(out).size() > 100);
}

void TestHostReportFiles::sameRuleForEveryKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("setup");   // "link", "read-only", "folder", "fifo"
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // a part of what the run says; empty when written
    for (const char *kind : {"pdf", "xlsx", "csv"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, through a link").arg(kind))) << kind << "link" << 0 << "";
        QTest::newRow(qPrintable(QStringLiteral("%1, another user's file it may not write").arg(kind)))
            << kind << "read-only" << 1 << "protegido contra gravação";
        QTest::newRow(qPrintable(QStringLiteral("%1, a folder of that name").arg(kind)))
            << kind << "folder" << 1 << "é uma pasta";
        QTest::newRow(qPrintable(QStringLiteral("%1, a FIFO").arg(kind))) << kind << "fifo" << 1 << "não é um arquivo comum";
    }
}

void TestHostReportFiles::sameRuleForEveryKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, setup);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const QString target = folder.filePath("alvo." + kind);
    const QString out = folder.filePath("relatorio." + kind);
    if (setup == "link") {
        write(target, "the previous report");
        QVERIFY(QFile::link(target, out));
    } else if (setup == "read-only") {
        write(out, "the previous report");
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (setup == "folder") {
        QVERIFY(QDir(folder.path()).mkdir("relatorio." + kind));
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(out).constData(), 0600), 0);
    }
    QStringList as;
    QString filters = m_dir.filePath("one.json");
    QString database = m_small;
    if (setup == "read-only" && ::geteuid() == 0) {
        // Root may write any file: the run goes as another user, in a folder both may write,
        // on a file of root's that the other may only read.
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("setpriv (util-linux) is needed to run the host as another user");
        QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7777)));
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        database = folder.filePath("small.sqlite");
        QVERIFY(QFile::copy(m_small, database));
        QVERIFY(QFile::setPermissions(database, QFileDevice::Permissions(0x6644)));
        filters = write(folder.filePath("one.json"), kOneBranch);
        QDir(folder.path()).mkpath("other/tmp");
        QVERIFY(QFile::setPermissions(folder.filePath("other"), QFileDevice::Permissions(0x7777)));
        QVERIFY(QFile::setPermissions(folder.filePath("other/tmp"), QFileDevice::Permissions(0x7777)));
        as = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", folder.filePath("other")};
    }
    QByteArray said;
    QCOMPARE(run(filters, database, out, &said, as), status);
    if (!message.isEmpty())
        QVERIFY2(said.contains(message.toUtf8()) && said.contains(QFile::encodeName(out)), said.constData());
    if (setup == "link") {
        // The link stays a link, and its target holds the report.
        QVERIFY(QFileInfo(out).isSymLink());
        QVERIFY(contents(target).size() > 100);
    } else if (setup == "read-only") {
        QCOMPARE(contents(out), QByteArray("the previous report"));
    }
    QCOMPARE(leftovers(folder.path(), m_tmp), QStringList());
}

// A system whose fonts cannot be loaded (here: a font configuration that names no font) gives
// the PDF writer a face of boxes: the run fails and says why, instead of a page of black bars.
void TestHostReportFiles::noUsableFontFails()
{
    const QString config = write(m_dir.filePath("no-fonts.conf"),
                                 "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>"
                                 "<cachedir>" + QFile::encodeName(m_dir.filePath("fontcache")) + "</cachedir></fontconfig>\n");
    m_extra.insert("FONTCONFIG_FILE", config);
    const auto restore = qScopeGuard([this] { m_extra.clear(); });
    QTemporaryDir folder;
    const QString out = write(folder.filePath("relatorio.pdf"), "the previous report");
    QByteArray said;
    QCOMPARE(run(m_dir.filePath("one.json"), m_small, out, &said), 1);
    QVERIFY2(said.contains("fonte dos relatórios") && said.contains("fonts-dejavu-core"), said.constData());
    QCOMPARE(contents(out), QByteArray("the previous report"));
    QCOMPARE(leftovers(folder.path(), m_tmp), QStringList());
}

QTEST_GUILESS_MAIN(TestHostReportFiles)
#include "tst_hostreportfiles.moc"
