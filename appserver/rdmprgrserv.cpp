#include "rdmprgrserv.h"

#include "core/automationdate.h"
#include "core/exception.h"
#include "core/selectiontext.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/pgstatement.h"
#include "db/serverdatabase.h"
#include "db/sqlitestatement.h"
#include "db/sqlvalues.h"
#include "net/rpcprotocol.h"
#include "net/servermessages.h"
#include "jsonwriter.h"
#include "packet.h"
#include "programacaosql.h"
#include "rpcerror.h"
#include "serverlog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QScopeGuard>
#include <QSqlQuery>

#include <cmath>

namespace kdr {

namespace {

const QString getProgramacaoName = QStringLiteral("GetProgramacao");
const QString allCompaniesMarker = QStringLiteral("T");

const QStringList &argumentNames()
{
    static const QStringList names{
        QStringLiteral("filial"),     QStringLiteral("data inicial"),
        QStringLiteral("data final"), QStringLiteral("situações"),
        QStringLiteral("marcador de todas as companhias"), QStringLiteral("seleção de companhias"),
    };
    return names;
}

[[noreturn]] void badArgument(int index, const QString &expected)
{
    throw RpcError(Rpc::InvalidParams,
                   QStringLiteral("Argumentos inválidos para GetProgramacao: o argumento %1 (%2) deve ser %3.")
                       .arg(index + 1)
                       .arg(argumentNames().at(index), expected));
}

QString textArgument(const QJsonArray &params, int index)
{
    if (!params.at(index).isString())
        badArgument(index, QStringLiteral("um texto"));
    return params.at(index).toString();
}

QDate dateArgument(const QJsonArray &params, int index)
{
    const QJsonValue value = params.at(index);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        badArgument(index, QStringLiteral("um número (dias desde 30/12/1899)"));
    // The period is made of whole days: the time of day, if any, does not narrow it. The
    // automation date reaches four-digit years only, as the database needs: it compares dates
    // as texts, where year 10000 would sort before 2026.
    const QDate date = AutomationDate::toDate(value.toDouble());
    if (!date.isValid())
        badArgument(index, QStringLiteral("uma data de 01/01/0001 (%1) a 31/12/9999 (%2)")
                               .arg(AutomationDate::fromDate(AutomationDate::firstDay()), 0, 'f', 0)
                               .arg(AutomationDate::fromDate(AutomationDate::lastDay()), 0, 'f', 0));
    return date;
}

const QList<Packet::Field> &packetFields()
{
    static const QList<Packet::Field> fields{
        {QStringLiteral("IDMARCADO"), 1, true},
        {QStringLiteral("NRPROGSERV"), 10, false},
        {QStringLiteral("SGCIA"), 5, false},
        {QStringLiteral("P.NRPROGSERV||P.CDCIA"), 14, false},
    };
    return fields;
}


class SelectionError : public Exception
{
public:
    using Exception::Exception;
};

// SELKEYS would refuse a malformed text too, but with the database's wording; this
// message tells the user what to do.
void checkSelection(const QString &selection)
{
    try {
        SelectionText::decode(selection);
    } catch (const Exception &e) {
        throw SelectionError(QStringLiteral("A seleção de companhias não pôde ser lida; marque as companhias "
                                            "novamente e repita a consulta. Detalhe: %1")
                                 .arg(e.message()));
    }
}

// A database server that dropped the connection (a restart) is not the user's fault nor a
// missing table: the connection is closed, so the next call connects again by itself
// (Database::reopenIfReplaced).
[[noreturn]] void throwLost(QSqlDatabase db)
{
    const QString where = Database::describe(db);
    db.close();
    throw Exception(QStringLiteral("O servidor de aplicação perdeu a conexão com o banco de dados %1 e a consulta "
                                   "não foi feita. Tente de novo em instantes; o servidor volta a conectar "
                                   "sozinho quando o banco estiver no ar.")
                        .arg(where));
}

// reason, when given, names the cause for the client's own text (net/servermessages.h).
void writeFailure(JsonWriter &writer, const QString &message, const char *reason = nullptr)
{
    writer.beginObject();
    writer.key(u"ok");
    writer.value(false);
    writer.key(u"message");
    writer.value(message);
    if (reason) {
        writer.key(u"reason");
        writer.value(QString::fromLatin1(reason));
    }
    writer.endObject();
}

} // namespace

QString RdmPrgrServ::objectName()
{
    return QStringLiteral("KDR31570.RdmPrgrServ");
}

RdmPrgrServ::RdmPrgrServ(QString dbConnectionName)
    : ServerObject(objectName()), m_dbConnectionName(std::move(dbConnectionName))
{
    addWritingMethod(getProgramacaoName,
                     [this](const QJsonArray &params, JsonWriter &out) { getProgramacao(params, out); });
}

// The audit line's filters: the dates as dates, and of the selection only whether there is
// one, so that the client's text never reaches the log as it came.
QString RdmPrgrServ::auditFilters(const Filter &filter)
{
    QString branch = filter.branch.left(16);
    for (QChar &c : branch) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('?');
    }
    QString situations = filter.situations.left(16);
    for (QChar &c : situations) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            c = QLatin1Char('?');
    }
    return QStringLiteral("branch=%1 period=%2..%3 situations=%4 companies=%5")
        .arg(branch, filter.first.toString(Qt::ISODate), filter.last.toString(Qt::ISODate), situations,
             filter.allCompanies ? QStringLiteral("all") : QStringLiteral("chosen"));
}

RdmPrgrServ::Filter RdmPrgrServ::filterFrom(const QJsonArray &params)
{
    if (params.size() != argumentNames().size())
        throw RpcError(Rpc::InvalidParams,
                       QStringLiteral("Argumentos inválidos para GetProgramacao: são esperados %1 (%2); "
                                      "vieram %3.")
                           .arg(argumentNames().size())
                           .arg(argumentNames().join(QStringLiteral(", ")))
                           .arg(params.size()));
    Filter filter;
    filter.branch = textArgument(params, 0);
    filter.first = dateArgument(params, 1);
    filter.last = dateArgument(params, 2);
    filter.situations = textArgument(params, 3);
    filter.allCompanies = textArgument(params, 4) == allCompaniesMarker;
    filter.companySelection = textArgument(params, 5);
    return filter;
}

void RdmPrgrServ::getProgramacao(const QJsonArray &params, JsonWriter &writer) const
{
    const Filter filter = filterFrom(params);
    writer.setFilters(auditFilters(filter));
    writer.beginObject();
    writer.key(u"return");
    const JsonWriter::Mark start = writer.mark();
    const auto writePacket = [&](auto &rows) {
        writer.beginObject();
        writer.key(u"ok");
        writer.value(true);
        writer.key(u"packet");
        Packet::write(rows, packetFields(), writer);
        writer.endObject();
    };
    try {
        if (!filter.allCompanies)
            checkSelection(filter.companySelection);
        QSqlDatabase db = connection();
        const QSqlDriver::DbmsType engine = Dialect::engineOf(db);
        if (engine == QSqlDriver::SQLite) {
            const std::unique_ptr<SqliteStatement> statement = sqliteSchedules(db, filter);
            writePacket(*statement);
        } else if (engine == QSqlDriver::PostgreSQL) {
            PgStatement &statement = pgSchedules(db, filter);
            const auto finish = qScopeGuard([&] { statement.finish(); });
            writePacket(statement);
        } else {
            QSqlQuery &query = schedules(db, filter);
            const auto finish = qScopeGuard([&] { query.finish(); });
            writePacket(query);
        }
    } catch (const SelectionError &e) {
        // The selection is the client's data: the log says only that it was unreadable.
        qCWarning(lcServer) << "GetProgramacao answered ok:false - unreadable company selection";
        writeFailure(writer, e.message(), ServerMessages::reasonSelection);
    } catch (const Exception &e) {
        // Rows already sent cannot be taken back: then the dispatcher cuts the answer.
        if (!writer.rewind(start))
            throw;
        qCWarning(lcServer) << "GetProgramacao answered ok:false -" << e.message();
        writeFailure(writer, e.message());
    }
    // The by-reference arguments are only read here, so they go back as they came.
    writer.key(u"byref");
    writer.beginObject();
    for (int index : {3, 4, 5}) {
        writer.key(QString::number(index + 1));
        writer.value(params.at(index));
    }
    writer.endObject();
    writer.endObject();
}

QSqlDatabase RdmPrgrServ::connection() const
{
    QSqlDatabase db = Database::reopenIfReplaced(m_dbConnectionName);
    if (!db.isOpen())
        throw Exception(QStringLiteral("O servidor de aplicação está sem conexão com o banco de dados. Reinicie "
                                       "o servidor ou verifique o banco configurado."));
    return db;
}

namespace {

QString readFailure(const QString &error)
{
    return QStringLiteral("Não foi possível ler a programação de serviços no banco de dados (%1). "
                          "Tente novamente; se persistir, verifique o banco de dados do servidor.")
        .arg(error);
}

QString prepareFailure(const QString &error)
{
    return QStringLiteral("Não foi possível preparar a consulta da programação de serviços (%1). "
                          "Verifique se o banco de dados tem as tabelas do sistema.")
        .arg(error);
}

} // namespace

void RdmPrgrServ::bindFilter(const Filter &filter, const std::function<void(const QString &, const QVariant &)> &bind)
{
    bind(QStringLiteral(":P_CDFILIAL"), filter.branch);
    bind(QStringLiteral(":P_INI"), filter.first);
    bind(QStringLiteral(":P_FIM"), filter.last);
    bind(QStringLiteral(":P_LISTASIT"), filter.situations);
    if (!filter.allCompanies)
        bind(QStringLiteral(":P_CDCIA"), filter.companySelection);
}

std::unique_ptr<SqliteStatement> RdmPrgrServ::sqliteSchedules(const QSqlDatabase &db, const Filter &filter)
{
    // Prepared for each call: the file may be opened again under the worker (replaced on
    // disk), which would leave a kept statement on a closed connection, and preparing
    // costs microseconds.
    const auto &texts = filter.allCompanies ? ProgramacaoSql::allCompanies() : ProgramacaoSql::selectedCompanies();
    std::unique_ptr<SqliteStatement> statement;
    try {
        statement = std::make_unique<SqliteStatement>(db, Dialect::pick(QSqlDriver::SQLite, texts));
    } catch (const Exception &e) {
        throw Exception(prepareFailure(e.message()));
    }
    bindFilter(filter, [&](const QString &name, const QVariant &value) { statement->bind(name, value); });
    if (!statement->exec())
        throw Exception(readFailure(statement->errorText()));
    return statement;
}

bool RdmPrgrServ::lost(const QSqlDatabase &db) const
{
    if (ServerDatabase::answers(db))
        return false;
    // A lost connection takes the kept statements with it: they are prepared again on the next.
    m_prepared = {};
    return true;
}

PgStatement &RdmPrgrServ::pgSchedules(QSqlDatabase &db, const Filter &filter) const
{
    std::unique_ptr<PgStatement> &slot = filter.allCompanies ? m_prepared.pgAll : m_prepared.pgSelected;
    if (slot && !slot->preparedOn(db))
        slot.reset();
    if (!slot) {
        const auto &texts = filter.allCompanies ? ProgramacaoSql::allCompanies() : ProgramacaoSql::selectedCompanies();
        try {
            slot = std::make_unique<PgStatement>(db, Dialect::pick(QSqlDriver::PostgreSQL, texts));
        } catch (const Exception &e) {
            if (lost(db))
                throwLost(db);
            throw Exception(prepareFailure(e.message()));
        }
    }
    PgStatement &statement = *slot;
    bindFilter(filter, [&](const QString &name, const QVariant &value) { statement.bind(name, value); });
    if (!statement.exec()) {
        const QString error = statement.errorText();
        slot.reset(); // prepared again next time, in case the connection came back meanwhile
        if (lost(db))
            throwLost(db);
        throw Exception(readFailure(error));
    }
    return statement;
}

QSqlQuery &RdmPrgrServ::schedules(QSqlDatabase &db, const Filter &filter) const
{
    const QSqlDriver::DbmsType engine = Dialect::engineOf(db);
    const auto &texts = filter.allCompanies ? ProgramacaoSql::allCompanies() : ProgramacaoSql::selectedCompanies();
    std::unique_ptr<QSqlQuery> &slot = filter.allCompanies ? m_prepared.all : m_prepared.selected;
    if (!slot) {
        auto query = std::make_unique<QSqlQuery>(db);
        query->setForwardOnly(true);
        if (!query->prepare(Dialect::pick(engine, texts))) {
            if (lost(db))
                throwLost(db);
            throw Exception(prepareFailure(query->lastError().text()));
        }
        slot = std::move(query);
    }
    QSqlQuery &query = *slot;
    bindFilter(filter, [&](const QString &name, const QVariant &value) { SqlValues::bind(query, name, value); });
    if (!query.exec()) {
        const QString error = query.lastError().text();
        slot.reset(); // prepared again next time, in case the connection came back meanwhile
        if (lost(db))
            throwLost(db);
        throw Exception(readFailure(error));
    }
    return query;
}

} // namespace kdr
