// Opening and creating the database: what a first start, a second start and the usual
// configuration mistakes do to the file.

#include "core/exception.h"
#include "db/database.h"
#include "db/demodata.h"
#include "db/sqlitefile.h"
#include "db/sqlitefunctions.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Tests that go through Database share this one connection name, so cleanup() can close it without
// knowing which test ran.
const QString kConnection = QStringLiteral("tst_database");

// Reads the first column of the first row as an int. A failed statement or an empty result gives
// -1, so a missing table cannot pass for a count of 0.
int scalar(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Files a crashed or unfinished creation would leave beside the database.
QStringList leftovers(const QString &folder)
{
    // Hidden is in the filter so that dot-named files count too. entryList sorts by name, which
    // lets two listings be compared directly.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A failed QVERIFY in here records the failure but returns from this helper alone; the calling
// test runs on. WriteOnly truncates, so an empty array turns an existing file into one of zero
// bytes.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// An unreadable file and an empty one both come back as an empty array, so callers that care about
// the difference must check existence separately.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order declared, feeding each test the rows of the slot
// with the same name plus _data. Tests work in temporary folders of their own, so the state they
// have in common is the connection registered under kConnection.
class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void createsMissingFile_data();
    void createsMissingFile();
    void secondOpenKeepsData();
    void fillsEmptyFile();
    void vanishedFileIsNotReplaced_data();
    void vanishedFileIsNotReplaced();
    void reopenSameConnectionName();
    void functionsOnEveryConnection();
    void readTuning_data();
    void readTuning();

    void openErrors_data();
    void openErrors();
    void failedCreationLeavesNothing();
    void keepDoesNotReplace();
    void folderThatCannotBeMade_data();
    void folderThatCannotBeMade();

    void engine_data();
    void engine();
};

void TestDatabase::cleanup()
{
    // Runs after every test row, also when the test returned early on a failure. By then the
    // test's local QTemporaryDir has been destroyed, and some tests, such as engine(), never
    // opened this connection.
    kdr::Database::close(kConnection);
}

void TestDatabase::createsMissingFile_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");

    QTest::newRow("plain name") << "" << "novo.db";
    QTest::newRow("accents and spaces") << "Área de Trabalho" << "dados da programação.db";
    // In an SQLite URI, %20 decodes to a space, # starts the fragment and ? starts the parameters.
    // A path passed on without escaping would name another file, which the folder listing in the
    // test would show.
    QTest::newRow("characters that mean something in a uri") << "a%20b#c" << "x?y=1&z.db";
}

void TestDatabase::createsMissingFile()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);

    QTemporaryDir base;
    // The folder has to exist first: open() creates the file but reports a missing folder as an
    // error, as the "missing folder" row of openErrors() expects.
    QVERIFY(folder.isEmpty() || QDir(base.path()).mkdir(folder));
    const QString dir = folder.isEmpty() ? base.path() : base.filePath(folder);
    kdr::DbSettings s;
    s.path = dir + QLatin1Char('/') + file;
    QSqlDatabase db = kdr::Database::open(s, kConnection);
    QVERIFY(db.isOpen());
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM FILIAL")), 30);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM COMPANHIA")), 25);
    // The expected count is taken from the default options, so it follows a change of that
    // default; the branch and company counts above are fixed numbers.
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM PROGSERV")), kdr::DemoData::Options{}.schedules);
    // This is the schema version that open() demands of an existing file; openErrors() shows 0 and
    // 2 being refused.
    QCOMPARE(scalar(db, QStringLiteral("PRAGMA user_version")), 1);
    // Exactly one name may remain, so a scratch or journal file left by the creation fails the
    // test.
    QCOMPARE(leftovers(dir), QStringList{file});
}

void TestDatabase::secondOpenKeepsData()
{
    QTemporaryDir dir;
    kdr::DbSettings s;
    s.path = dir.filePath(QStringLiteral("demo.db"));
    {
        // The inner block ends the database handle and the query before close(), since Qt warns
        // when a connection is removed while handles to it are still alive.
        QSqlDatabase db = kdr::Database::open(s, kConnection);
        QSqlQuery q(db);
        // Two marks are left: an emptied table and a renamed branch. Recreated demonstration data
        // would refill the first and lose the second.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM PROGSERV")));
        QVERIFY(q.exec(QStringLiteral("UPDATE FILIAL SET NMFILIAL = 'Marcada' WHERE CDFILIAL = '0001'")));
    }
    kdr::Database::close(kConnection);

    QSqlDatabase db = kdr::Database::open(s, kConnection);
    // Expecting 0 also proves that the table is still there, because scalar() would give -1
    // without it.
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM PROGSERV")), 0);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM FILIAL WHERE NMFILIAL = 'Marcada'")), 1);
}

void TestDatabase::fillsEmptyFile()
{
    QTemporaryDir dir;
    kdr::DbSettings s;
    s.path = dir.filePath(QStringLiteral("vazio.db"));
    // A file of zero bytes that this process has not opened before counts as new and gets filled.
    // The "emptied" row of vanishedFileIsNotReplaced() is the opposite case: same size, but opened
    // earlier.
    writeFile(s.path, QByteArray());
    QSqlDatabase db = kdr::Database::open(s, kConnection);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM FILIAL")), 30);
    QCOMPARE(leftovers(dir.path()), QStringList{"vazio.db"});
}

void TestDatabase::vanishedFileIsNotReplaced_data()
{
    QTest::addColumn<bool>("emptied");
    QTest::newRow("deleted") << false;
    QTest::newRow("emptied") << true;
}

// A file opened once is someone's data: gone later, the next open (a reconnection, another
// worker) says so and creates no demonstration data in its place.
void TestDatabase::vanishedFileIsNotReplaced()
{
    QFETCH(bool, emptied);
    QTemporaryDir dir;
    kdr::DbSettings s;
    s.path = dir.filePath(QStringLiteral("real.db"));
    // This first open creates the file and also makes its path known as one already opened. That
    // knowledge has to outlive the close() below, or the second open would simply create the file
    // again.
    QVERIFY(kdr::Database::open(s, kConnection).isOpen());
    kdr::Database::close(kConnection);
    if (emptied)
        writeFile(s.path, QByteArray());
    else
        QVERIFY(QFile::remove(s.path));

    try {
        kdr::Database::open(s, kConnection);
        QFAIL("a vanished database was opened");
    } catch (const kdr::Exception &e) {
        QVERIFY2(e.message().contains(QStringLiteral("real.db")) && e.message().contains(QStringLiteral("Nada foi criado")),
                 qPrintable(e.message()));
    }
    // A deleted file must stay absent and an emptied one must stay present. The size check below
    // fits both, as QFileInfo reports 0 for a file that does not exist.
    QCOMPARE(QFileInfo(s.path).exists(), emptied);
    QCOMPARE(QFileInfo(s.path).size(), 0);
}

void TestDatabase::reopenSameConnectionName()
{
    QTemporaryDir dir;
    kdr::DbSettings s;
    s.path = dir.filePath(QStringLiteral("demo.db"));
    kdr::Database::open(s, kConnection);
    // Opened again under the same name with no close() in between; the second call must still give
    // a usable connection.
    QSqlDatabase db = kdr::Database::open(s, kConnection);
    QVERIFY(db.isOpen());
    // PARAM is not part of SQLite, so getting its one row shows that the second connection
    // received the added functions too.
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM PARAM(1)")), 1);
}

void TestDatabase::readTuning_data()
{
    QTest::addColumn<int>("cacheKiB");
    QTest::addColumn<int>("mmapMiB");
    QTest::addColumn<int>("cacheSize"); // PRAGMA cache_size: negative is KiB
    QTest::addColumn<qint64>("mmapSize");

    const kdr::DbSettings defaults;
    // A cache of N KiB reads back as -N, and the map is given in MiB but reads back in bytes. The
    // cast to qint64 comes before the multiplication, as 2048 MiB would already overflow an int.
    QTest::newRow("defaults") << defaults.cacheKiB << defaults.mmapMiB << -defaults.cacheKiB
                              << qint64(defaults.mmapMiB) * 1024 * 1024;
    // 8192 KiB reads back as -8192, and 16 MiB as 16 * 1024 * 1024 = 16777216 bytes.
    QTest::newRow("chosen sizes") << 8192 << 16 << -8192 << qint64(16) * 1024 * 1024;
    // With 0 the cache setting is left alone, so SQLite's usual default of -2000 shows through,
    // and the memory map stays off.
    QTest::newRow("zero leaves SQLite's own") << 0 << 0 << -2000 << qint64(0);
}

// The cache and the memory map reach every connection, a reopened one included.
void TestDatabase::readTuning()
{
    QFETCH(int, cacheKiB);
    QFETCH(int, mmapMiB);
    QFETCH(int, cacheSize);
    QFETCH(qint64, mmapSize);
    QTemporaryDir dir;
    kdr::DbSettings s;
    s.path = dir.filePath(QStringLiteral("demo.db"));
    s.cacheKiB = cacheKiB;
    s.mmapMiB = mmapMiB;
    for (int open = 0; open < 2; ++open) {
        // The first pass opens with the settings. The second passes just the connection name, so
        // the sizes it finds must have been remembered from the first open.
        QSqlDatabase db = open == 0 ? kdr::Database::open(s, kConnection) : kdr::Database::reopenIfReplaced(kConnection);
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA cache_size")), cacheSize);
        QSqlQuery q(db);
        // Read here and not through scalar(), which would cut the byte count down to an int.
        QVERIFY(q.exec(QStringLiteral("PRAGMA mmap_size")) && q.next());
        QCOMPARE(q.value(0).toLongLong(), mmapSize);
        // Another file renamed over the path makes the next use open it again.
        const QString other = dir.filePath(QStringLiteral("other.db"));
        // The copy is a different file with the same content. It is made before the original is
        // removed, and the removal comes before the rename because QFile::rename does not
        // overwrite an existing file.
        QVERIFY(QFile::copy(s.path, other));
        QVERIFY(QFile::remove(s.path));
        QVERIFY(QFile::rename(other, s.path));
    }
}

// A connection opened apart from Database::open gets the functions by asking for them.
void TestDatabase::functionsOnEveryConnection()
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("tst_database_own");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dir.filePath(QStringLiteral("own.db")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Fails before registration, which shows that the functions belong to a connection and not
        // to the whole process.
        QVERIFY(!q.exec(QStringLiteral("SELECT NVLSTR(NULL, 'x')")));
        kdr::registerSqliteFunctions(db);
        // A JSON array of two keys yields two rows.
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM SELKEYS('[\"a\",\"b\"]')")), 2);
        db.close();
        // Registration needs an open connection; on a closed one it throws instead of doing
        // nothing.
        QVERIFY_THROWS_EXCEPTION(kdr::Exception, kdr::registerSqliteFunctions(db));
    }
    QSqlDatabase::removeDatabase(name);
}

void TestDatabase::openErrors_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("file"); // inside the temporary folder; "" for no path
    QTest::addColumn<QByteArray>("content"); // written to the file first, unless null
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("no path") << "sqlite" << "" << QByteArray() << "Nenhum arquivo";
    QTest::newRow("missing folder") << "sqlite" << "falta/demo.db" << QByteArray() << "não existe";
    // "." resolves to the temporary folder itself.
    QTest::newRow("path is a folder") << "sqlite" << "." << QByteArray() << "é uma pasta";
    QTest::newRow("file of another program")
        << "sqlite" << "texto.db" << QByteArray("isto não é um banco de dados, é um texto qualquer\n") << "não pôde ser lido";
    // Contents starting with "sqlite-" are markers, not bytes to write: openErrors() builds a real
    // SQLite file for them.
    QTest::newRow("database without the tables") << "sqlite" << "outro.db" << QByteArray("sqlite-other") << "não contém as tabelas";
    // The tables are there, but the file says it is of another schema than this program's.
    QTest::newRow("schema of a later version") << "sqlite" << "v2.db" << QByteArray("sqlite-version-2")
                                               << "é da versão 2 do esquema, e este programa usa a versão 1";
    QTest::newRow("tables made without a version") << "sqlite" << "v0.db" << QByteArray("sqlite-version-0")
                                                   << "é da versão 0 do esquema, e este programa usa a versão 1";
    // Another program holds the file in a write transaction longer than the busy timeout.
    QTest::newRow("held by another writer") << "sqlite" << "preso.db" << QByteArray("sqlite-locked")
                                            << "está em uso por outro programa";
    // The path is empty here as well, yet the expected message is about the engine, so the driver
    // has to be judged before the path.
    QTest::newRow("engine not yet supported") << "oracle" << "" << QByteArray() << "ainda não é suportado";
    QTest::newRow("unknown driver") << "dbase" << "" << QByteArray() << "desconhecido";
}

void TestDatabase::openErrors()
{
    QFETCH(QString, driver);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, messagePart);

    QTemporaryDir dir;
    kdr::DbSettings s;
    s.driver = driver;
    s.database = QStringLiteral("kdr");
    if (!file.isEmpty())
        s.path = dir.filePath(file);
    const QString name = QStringLiteral("tst_database_other");
    // Worked out now because content is overwritten below with the bytes of the file that was
    // built.
    const bool locked = content == "sqlite-locked";
    if (content.startsWith("sqlite-")) {
        // A real SQLite file, but made by someone else, or by another version of the schema.
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(s.path);
            QVERIFY(other.open());
            QSqlQuery q(other);
            if (content == "sqlite-other") {
                q.exec(QStringLiteral("CREATE TABLE NOTAS (TEXTO TEXT)"));
            } else {
                // This one table is enough to get past the check for missing tables, so the
                // version rows reach the version check.
                QVERIFY(q.exec(QStringLiteral("CREATE TABLE FILIAL (CDFILIAL VARCHAR(4))")));
                // The two version markers give 2 and 0; "sqlite-locked" falls through to 1, the
                // accepted version, so that the lock is what makes the open fail.
                const int version = content == "sqlite-version-2" ? 2 : content == "sqlite-version-0" ? 0 : 1;
                QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
            }
            other.close();
        }
        QSqlDatabase::removeDatabase(name);
        // From here on content holds the file's real bytes, and the last comparison can show that
        // the refused open changed nothing.
        content = readFile(s.path);
    } else if (!content.isNull()) {
        writeFile(s.path, content);
    }
    const QStringList before = leftovers(dir.path());
    if (locked) {
        // Qt keeps the named connection open after this local handle goes out of scope, so the
        // exclusive transaction lasts until the ROLLBACK below.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        holder.setDatabaseName(s.path);
        QVERIFY(holder.open());
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }

    QString message;
    try {
        kdr::Database::open(s, kConnection);
        QFAIL("open should have failed");
    } catch (const kdr::Exception &e) {
        // The text is kept and checked later, because a failing QVERIFY2 returns at once and would
        // skip releasing the lock.
        message = e.message();
    }
    if (locked) {
        {
            // The false stops Qt from opening the connection if it is not already open.
            QSqlDatabase holder = QSqlDatabase::database(name, false);
            QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
            holder.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QVERIFY2(message.contains(messagePart), qPrintable(message));
    // Nothing may advise deleting a file that may hold good data.
    QVERIFY2(!message.contains(QLatin1String("apague")), qPrintable(message));
    // A refused open must not leave its connection name registered.
    QVERIFY(!QSqlDatabase::contains(kConnection));
    QCOMPARE(leftovers(dir.path()), before);
    if (!content.isNull())
        QCOMPARE(readFile(s.path), content);
}

void TestDatabase::failedCreationLeavesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.db"));
    kdr::DemoData::Options o;
    o.schedules = -1; // refused once the scratch file exists
    QVERIFY_THROWS_EXCEPTION(kdr::Exception, kdr::SqliteFile::create(path, o));
    QCOMPARE(leftovers(dir.path()), QStringList());

    writeFile(path, "conteúdo anterior");
    // Even with Replace, a creation that fails must leave the old file as it was, so the old file
    // may give way only once the new one is complete.
    QVERIFY_THROWS_EXCEPTION(kdr::Exception, kdr::SqliteFile::create(path, o, kdr::SqliteFile::Existing::Replace));
    QCOMPARE(leftovers(dir.path()), QStringList{"demo.db"});
    QCOMPARE(readFile(path), QByteArray("conteúdo anterior"));
}

void TestDatabase::keepDoesNotReplace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.db"));
    writeFile(path, "conteúdo anterior");
    kdr::DemoData::Options o;
    o.schedules = 10;
    // Without Replace, an existing file makes create() return false rather than throw, and the
    // file is not touched, whatever it contains.
    QVERIFY(!kdr::SqliteFile::create(path, o));
    QCOMPARE(readFile(path), QByteArray("conteúdo anterior"));
    QVERIFY(kdr::SqliteFile::create(path, o, kdr::SqliteFile::Existing::Replace));
    // Every SQLite 3 database file begins with this text, so the old content is really gone.
    QVERIFY(readFile(path).startsWith("SQLite format 3"));
    QCOMPARE(leftovers(dir.path()), QStringList{"demo.db"});
}

void TestDatabase::folderThatCannotBeMade_data()
{
    QTest::addColumn<QString>("file"); // inside the temporary folder
    QTest::addColumn<bool>("asRoot");   // whether the case holds for root, whom permissions do not stop
    // "arquivo" is created as a regular file, and no folder can be made beneath a file, not even
    // by root.
    QTest::newRow("a file where a folder should be") << "arquivo/kdr/demo.sqlite" << true;
    QTest::newRow("under a read-only folder") << "somente-leitura/kdr/demo.sqlite" << false;
}

// The folder is missing because it could not be made: the message says so, and why.
void TestDatabase::folderThatCannotBeMade()
{
    QFETCH(QString, file);
    QFETCH(bool, asRoot);
    if (!asRoot && ::geteuid() == 0)
        QSKIP("root may write into any folder");
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("arquivo")), "texto");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("somente-leitura")));
    // Without the write bit the folder can be listed and entered, but nothing can be created in
    // it.
    QFile::setPermissions(dir.filePath(QStringLiteral("somente-leitura")), QFile::ReadOwner | QFile::ExeOwner);
    const QString path = dir.filePath(file);
    try {
        kdr::SqliteFile::makeFolderFor(path);
        QFAIL("the folder should not have been made");
    } catch (const kdr::Exception &e) {
        QVERIFY2(e.message().contains(QStringLiteral("não pôde ser criada: ")), qPrintable(e.message()));
        // The message must name the folder that was wanted, such as arquivo/kdr inside the
        // temporary folder, and not just the part that blocked it.
        QVERIFY2(e.message().contains(QFileInfo(path).absolutePath()), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("não existe")), qPrintable(e.message()));
    }
    QFile::setPermissions(dir.filePath(QStringLiteral("somente-leitura")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestDatabase::engine_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("engine");

    QTest::newRow("sqlite") << "QSQLITE" << "sqlite";
    QTest::newRow("postgres") << "QPSQL" << "postgres";
    QTest::newRow("firebird") << "QIBASE" << "firebird";
    QTest::newRow("oracle") << "QOCI" << "oracle";
    QTest::newRow("sql server") << "QTDS" << "mssql";
    // The driver name does not tell which server is behind ODBC, so it maps to "other", as does a
    // driver without an engine name of its own, like QMYSQL below.
    QTest::newRow("odbc may reach anything") << "QODBC" << "other";
    QTest::newRow("mysql") << "QMYSQL" << "other";
}

namespace {
// Qt warns about each driver it cannot load; only the name matters to engine().
class DriverWarningFilter
{
public:
    // Installing returns the handler that was active before, which the destructor puts back. It is
    // kept in a static because a message handler is a plain function with no object, so two
    // filters must not be alive at once.
    DriverWarningFilter() { s_previous = qInstallMessageHandler(filter); }
    ~DriverWarningFilter() { qInstallMessageHandler(s_previous); }

private:
    static void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Just these two texts are dropped; other messages go on to the previous handler, so real
        // warnings still reach the test log.
        if (message.contains(QLatin1String("driver not loaded")) || message.contains(QLatin1String("available drivers")))
            return;
        s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};
} // namespace

void TestDatabase::engine()
{
    QFETCH(QString, driver);
    QFETCH(QString, engine);

    // The driver need not be installed: engine() reads only its name.
    const QString name = QStringLiteral("tst_database_engine");
    QString found;
    {
        const DriverWarningFilter quiet;
        // addDatabase registers the name even when the driver cannot be loaded. The temporary
        // handle is gone at the end of this statement, so the removal below finds no handle in
        // use.
        found = kdr::Database::engine(QSqlDatabase::addDatabase(driver, name));
        QSqlDatabase::removeDatabase(name);
    }
    QCOMPARE(found, engine);
}

// Runs the tests under a QCoreApplication, so SQL driver plugins can be loaded without a display.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
