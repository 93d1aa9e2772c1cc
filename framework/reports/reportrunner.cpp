#include "reports/reportrunner.h"

#include "core/exception.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/sqlitefunctions.h"
#include "db/sqlitestatement.h"
#include "db/sqlvalues.h"
#include "reports/reportcancelled.h"
#include "reports/reportfile.h"
#include "reports/reportlog.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <optional>
#include <type_traits>

namespace kdr {

namespace {

const QVariant *findValue(const QList<QPair<QString, QVariant>> &params, const QString &name)
{
    for (const auto &param : params) {
        if (param.first.compare(name, Qt::CaseInsensitive) == 0)
            return &param.second;
    }
    return nullptr;
}

[[noreturn]] void failWrite(const ReportDefinition &def, const QString &what)
{
    qCWarning(lcReports) << "report" << def.code() << "tried to change the database:" << what;
    throw Exception(QStringLiteral("O relatório %1 tenta alterar o banco de dados (%2), e um relatório só pode "
                                   "ler os dados. Nada foi alterado. Corrija o texto SQL do arquivo %3 para que "
                                   "ele só consulte (SELECT).")
                        .arg(def.code(), what, def.filePath()));
}

// A report reads and never writes, whatever its SQL text says: each engine is held to
// reading by its own means for the whole run. SQLite runs it with query_only on and
// refuses ATTACH, PRAGMA and transactions as it is prepared; PostgreSQL runs it in a READ
// ONLY transaction. Firebird offers no read-only transaction through Qt's
// driver: there a statement that is not a query is refused before it runs, the run's
// transaction is always rolled back, and a query that changed records anyway (a selectable
// procedure, say) fails the run.
class ReadOnlyRun
{
public:
    ReadOnlyRun(QSqlDatabase db, const ReportDefinition &def)
        : m_db(db), m_def(def), m_engine(Database::engine(db))
    {
        if (m_engine == QLatin1String("sqlite")) {
            m_sqlite = sqliteHandle(db);
            if (!m_sqlite)
                failStart(QStringLiteral("a conexão SQLite não oferece seu manipulador"));
            QSqlQuery queryOnly(db);
            if (!queryOnly.exec(QStringLiteral("PRAGMA query_only")) || !queryOnly.next())
                failStart(queryOnly.lastError().text().trimmed());
            m_wasQueryOnly = queryOnly.value(0).toInt() != 0;
            if (!queryOnly.exec(QStringLiteral("PRAGMA query_only = ON")))
                failStart(queryOnly.lastError().text().trimmed());
            sqlite3_set_authorizer(m_sqlite, &ReadOnlyRun::authorize, this);
            return;
        }
        if (!db.transaction())
            failStart(db.lastError().text().trimmed());
        m_inTransaction = true;
        if (m_engine == QLatin1String("postgres")) {
            QSqlQuery readOnly(db);
            if (!readOnly.exec(QStringLiteral("SET TRANSACTION READ ONLY"))) {
                const QString reason = readOnly.lastError().text().trimmed();
                db.rollback();
                failStart(reason);
            }
        }
    }

    ~ReadOnlyRun() { end(); }

    // Gives the connection back as it was; done once. A failed statement ends the run before
    // its query goes, so that the query can still free itself on the server.
    void end()
    {
        if (m_sqlite) {
            sqlite3_set_authorizer(m_sqlite, nullptr, nullptr);
            if (!m_wasQueryOnly)
                QSqlQuery(m_db).exec(QStringLiteral("PRAGMA query_only = OFF"));
            m_sqlite = nullptr;
        }
        if (m_inTransaction && !m_db.rollback())
            qCWarning(lcReports) << "report" << m_def.code() << "could not end its read:" << m_db.lastError().text();
        m_inTransaction = false;
    }

    ReadOnlyRun(const ReadOnlyRun &) = delete;
    ReadOnlyRun &operator=(const ReadOnlyRun &) = delete;

    // Throws when the database refused the statement because it writes: nativeCode and
    // databaseText are the engine's.
    // Another program held the file locked past the busy timeout: said as such, not as a fault
    // of the report's text or filters.
    void checkInUse(const QString &nativeCode) const
    {
        if (Database::inUse(m_db, nativeCode)) {
            qCWarning(lcReports) << "report" << m_def.code() << "found the database in use by another program";
            throw Exception(Database::inUseMessage(m_db));
        }
    }

    void checkRefused(const QString &nativeCode, const QString &databaseText) const
    {
        if (!m_refused.isEmpty())
            failWrite(m_def, m_refused);
        // SQLITE_READONLY, and PostgreSQL's read_only_sql_transaction.
        if ((m_engine == QLatin1String("sqlite") && nativeCode == QLatin1String("8"))
            || (m_engine == QLatin1String("postgres") && nativeCode == QLatin1String("25006")))
            failWrite(m_def, databaseText.trimmed());
    }

    // After prepare, where the engine says then whether the statement is a query.
    void checkPrepared(const QSqlQuery &query) const
    {
        if (m_engine == QLatin1String("firebird") && !query.isSelect())
            failWrite(m_def, QStringLiteral("o comando não é uma consulta"));
    }

    // After the last row.
    void checkUnchanged() const
    {
        if (m_engine != QLatin1String("firebird"))
            return;
        QSqlQuery q(m_db);
        const bool read = q.exec(QStringLiteral(
                              "SELECT COALESCE(SUM(S.MON$RECORD_INSERTS + S.MON$RECORD_UPDATES + "
                              "S.MON$RECORD_DELETES), 0) FROM MON$TRANSACTIONS T JOIN MON$RECORD_STATS S "
                              "ON S.MON$STAT_ID = T.MON$STAT_ID WHERE T.MON$TRANSACTION_ID = CURRENT_TRANSACTION"))
                          && q.next();
        if (!read)
            failStart(q.lastError().text().trimmed());
        if (q.value(0).toLongLong() > 0)
            failWrite(m_def, QStringLiteral("%1 registro(s) gravado(s) ou apagado(s)").arg(q.value(0).toLongLong()));
    }

private:
    // query_only refuses every write; what it lets through and could reach beyond the
    // file (ATTACH), undo the guard (PRAGMA) or hold the connection (transactions) is
    // refused here.
    static int authorize(void *self, int action, const char *, const char *, const char *, const char *)
    {
        QString refused;
        switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
            refused = QStringLiteral("ATTACH ou DETACH de outro arquivo");
            break;
        case SQLITE_PRAGMA:
            refused = QStringLiteral("PRAGMA");
            break;
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
            refused = QStringLiteral("controle de transação");
            break;
        default:
            return SQLITE_OK;
        }
        auto *run = static_cast<ReadOnlyRun *>(self);
        if (run->m_refused.isEmpty())
            run->m_refused = refused;
        return SQLITE_DENY;
    }

    [[noreturn]] void failStart(const QString &reason) const
    {
        qCWarning(lcReports) << "report" << m_def.code() << "could not start a read-only run:" << reason;
        throw Exception(QStringLiteral("Não foi possível iniciar a leitura do relatório %1 no banco de dados: %2. "
                                       "Verifique a conexão com o banco de dados e repita.")
                            .arg(m_def.code(), reason.isEmpty() ? QStringLiteral("erro desconhecido") : reason));
    }

    QSqlDatabase m_db;
    const ReportDefinition &m_def;
    QString m_engine;
    sqlite3 *m_sqlite = nullptr;
    bool m_inTransaction = false;
    bool m_wasQueryOnly = false;
    QString m_refused; // what SQLite refused, for the message
};

[[noreturn]] void failStatement(const ReportDefinition &def, const QString &nativeCode, const QString &databaseText,
                                const QString &text, const char *step, ReadOnlyRun &readOnly)
{
    readOnly.end();
    readOnly.checkRefused(nativeCode, databaseText);
    readOnly.checkInUse(nativeCode);
    const QString dbMessage = text.trimmed();
    qCWarning(lcReports) << "report" << def.code() << step << "failed:" << dbMessage;
    throw Exception(QStringLiteral("Não foi possível executar o relatório %1: %2. Verifique se a "
                                   "conexão com o banco de dados está ativa, se os filtros "
                                   "informados são válidos e se o texto SQL do relatório (%3) "
                                   "serve para este banco.")
                        .arg(def.code(), dbMessage.isEmpty() ? QStringLiteral("erro desconhecido")
                                                            : dbMessage,
                             def.filePath()));
}

[[noreturn]] void failQuery(const ReportDefinition &def, const QSqlQuery &query, const char *step,
                            ReadOnlyRun &readOnly)
{
    const QSqlError error = query.lastError();
    failStatement(def, error.nativeErrorCode(), error.databaseText(), error.text(), step, readOnly);
}

template<typename Statement>
void bindParameters(Statement &query, const ReportDefinition &def, const QString &sql,
                    const QList<QPair<QString, QVariant>> &params)
{
    for (const QString &name : ReportDefinition::parameterNames(sql)) {
        const QVariant *value = findValue(params, name);
        if (!value) {
            throw Exception(QStringLiteral("O relatório %1 usa o parâmetro :%2, que não recebeu "
                                           "valor. Verifique os filtros da tela que chama o "
                                           "relatório.")
                                .arg(def.code(), name));
        }
        if constexpr (std::is_same_v<Statement, QSqlQuery>)
            SqlValues::bind(query, QLatin1Char(':') + name, *value);
        else
            query.bind(QLatin1Char(':') + name, *value);
    }
}

// Report rows repeat their texts: the group fields from row to row, and columns such as the
// situation or the service among a few values. Sharing one string per distinct value
// instead of keeping a copy per row saves an allocation per value and much of the memory
// of a large report. A column that shows too many distinct values stops being looked up.
class TextSharer
{
public:
    explicit TextSharer(int columns) : m_columns(columns) {}

    void share(QVariant &value, int column)
    {
        if (value.typeId() != QMetaType::QString)
            return;
        const QString &text = *static_cast<const QString *>(value.constData());
        Column &c = m_columns[column];
        if (c.previous.typeId() == QMetaType::QString
            && text == *static_cast<const QString *>(c.previous.constData())) {
            value = c.previous;
            return;
        }
        if (c.lookup) {
            const auto found = c.seen.constFind(text);
            if (found != c.seen.cend()) {
                value = found.value();
            } else if (c.seen.size() < kMaxDistinct) {
                c.seen.insert(text, value);
            } else {
                c.lookup = false;
                c.seen.clear();
            }
        }
        c.previous = value;
    }

private:
    static constexpr qsizetype kMaxDistinct = 64;
    struct Column
    {
        QVariant previous;
        QHash<QString, QVariant> seen;
        bool lookup = true;
    };
    QVector<Column> m_columns;
};

// Keeps every row, its texts shared.
class CollectingSink : public ReportRowSink
{
public:
    explicit CollectingSink(const ReportDefinition &def) : m_def(def) {}

    void begin(const QStringList &columnNames) override
    {
        data.columnNames = columnNames;
        ReportRunner::checkFields(m_def, data);
        m_sharer.emplace(int(columnNames.size()));
    }

    void row(const QVariantList &values) override
    {
        QVariantList row = values;
        for (int i = 0; i < row.size(); ++i)
            m_sharer->share(row[i], i);
        data.rows.append(std::move(row));
    }

    ReportData data;

private:
    const ReportDefinition &m_def;
    std::optional<TextSharer> m_sharer;
};

// Hands every row to the sink; the columns' names first. next(row) fills row and says whether
// there was one.
template<typename Next>
qint64 feedRows(const QStringList &names, const ReportDefinition &def, ReportRowSink &sink,
                const ReportRunner::Progress &progress, Next next)
{
    ReportData columns;
    columns.columnNames = names;
    ReportRunner::checkFields(def, columns);
    sink.begin(names);
    QVariantList row(names.size());
    qint64 count = 0;
    while (next(row)) {
        ReportStop::check();
        sink.row(row);
        ++count;
        if (progress && count % ReportRunner::ProgressInterval == 0 && !progress(count))
            throw ReportCancelled();
    }
    return count;
}

qint64 fetchRows(QSqlQuery &query, const ReportDefinition &def, ReportRowSink &sink,
                 const ReportRunner::Progress &progress, ReadOnlyRun &readOnly)
{
    const QSqlRecord record = query.record();
    const int columnCount = record.count();
    QStringList names;
    for (int i = 0; i < columnCount; ++i)
        names.append(record.fieldName(i));
    const qint64 count = feedRows(names, def, sink, progress, [&](QVariantList &row) {
        if (!query.next())
            return false;
        for (int i = 0; i < columnCount; ++i)
            row[i] = SqlValues::read(query, i);
        return true;
    });
    if (query.lastError().isValid())
        failQuery(def, query, "fetch", readOnly);
    // The read ends here, before the last report: the engine may then let others write.
    query.finish();
    if (progress && !progress(count))
        throw ReportCancelled();
    return count;
}

// SQLite read without QSqlQuery, whose SQLite driver has the engine convert every text to
// UTF-16 and caches each value once more: a third of a long report's reading.
qint64 streamSqlite(QSqlDatabase db, const ReportDefinition &def, const QString &sql,
                    const QList<QPair<QString, QVariant>> &params, ReportRowSink &sink,
                    const ReportRunner::Progress &progress, ReadOnlyRun &readOnly)
{
    std::optional<SqliteStatement> statement;
    try {
        statement.emplace(db, sql);
    } catch (const Exception &e) {
        failStatement(def, QString(), QString(), e.message(), "prepare", readOnly);
    }
    bindParameters(*statement, def, sql, params);
    const auto failed = [&](const char *step) {
        failStatement(def, QString::number(statement->errorCode()), statement->errorText(), statement->errorText(),
                      step, readOnly);
    };
    if (!statement->exec())
        failed("exec");
    const int columnCount = statement->columnCount();
    const qint64 count = feedRows(statement->columnNames(), def, sink, progress, [&](QVariantList &row) {
        if (!statement->next())
            return false;
        for (int i = 0; i < columnCount; ++i)
            row[i] = statement->value(i);
        return true;
    });
    if (!statement->errorText().isEmpty())
        failed("fetch");
    // The read ends here, before the last report: the engine may then let others write.
    statement.reset();
    if (progress && !progress(count))
        throw ReportCancelled();
    return count;
}

} // namespace

ReportData ReportRunner::run(QSqlDatabase db, const ReportDefinition &def,
                             const QList<QPair<QString, QVariant>> &params,
                             const Progress &progress)
{
    CollectingSink sink(def);
    stream(db, def, params, sink, progress);
    return std::move(sink.data);
}

qint64 ReportRunner::stream(QSqlDatabase db, const ReportDefinition &def,
                            const QList<QPair<QString, QVariant>> &params, ReportRowSink &sink,
                            const Progress &progress)
{
    if (!db.isOpen()) {
        throw Exception(QStringLiteral("Não foi possível executar o relatório %1: a conexão com o "
                                       "banco de dados não está aberta. Conecte-se novamente e "
                                       "repita.")
                            .arg(def.code()));
    }
    QElapsedTimer timer;
    timer.start();
    const QString sql = def.sqlFor(Dialect::engineOf(db));
    ReadOnlyRun readOnly(db, def);
    qint64 rows = 0;
    if (Dialect::engineOf(db) == QSqlDriver::SQLite) {
        rows = streamSqlite(db, def, sql, params, sink, progress, readOnly);
    } else {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // Reports show and sum numbers; engines that would hand NUMERIC over as text give doubles.
        query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!query.prepare(sql))
            failQuery(def, query, "prepare", readOnly);
        readOnly.checkPrepared(query);
        bindParameters(query, def, sql, params);
        if (!query.exec())
            failQuery(def, query, "exec", readOnly);
        rows = fetchRows(query, def, sink, progress, readOnly);
    }
    readOnly.checkUnchanged();
    qCInfo(lcReports) << "report" << def.code() << "read" << rows << "rows in" << timer.elapsed() << "ms";
    return rows;
}

void ReportRunner::checkFields(const ReportDefinition &def, const ReportData &data)
{
    for (const QString &field : def.fieldsUsed()) {
        if (data.columnIndex(field) < 0) {
            throw Exception(QStringLiteral("O relatório %1 mostra o campo %2, que a consulta não "
                                           "retorna. Inclua %2 no SELECT do arquivo %3 ou retire-o "
                                           "do layout.")
                                .arg(def.code(), field, def.filePath()));
        }
    }
}

} // namespace kdr
