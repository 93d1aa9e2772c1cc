#pragma once

#include "db/pgstatement.h"
#include "db/sqlitestatement.h"
#include "serverobject.h"

#include <QDate>
#include <QSqlQuery>

#include <functional>
#include <memory>

namespace kdr {

// The server object of the services schedule screen. It reads the shared database
// through the worker's connection, named at construction.
class RdmPrgrServ : public ServerObject
{
public:
    static QString objectName();

    explicit RdmPrgrServ(QString dbConnectionName);

private:
    struct Filter
    {
        QString branch;
        QDate first;
        QDate last;
        QString situations;
        bool allCompanies = false;
        QString companySelection;
    };

    void getProgramacao(const QJsonArray &params, JsonWriter &out) const;
    static QString auditFilters(const Filter &filter);
    static Filter filterFrom(const QJsonArray &params);
    // The worker's database connection, opened again if its file was replaced.
    QSqlDatabase connection() const;
    // The schedules' query, executed, its rows still to read: on a database server a kept
    // QSqlQuery, on SQLite a statement of its own read as the engine's UTF-8.
    QSqlQuery &schedules(QSqlDatabase &db, const Filter &filter) const;
    PgStatement &pgSchedules(QSqlDatabase &db, const Filter &filter) const;
    static std::unique_ptr<SqliteStatement> sqliteSchedules(const QSqlDatabase &db, const Filter &filter);
    // Hands each of the filter's parameters to bind(name, value).
    static void bindFilter(const Filter &filter, const std::function<void(const QString &, const QVariant &)> &bind);
    // Whether the database stopped answering; then the kept statements are dropped.
    bool lost(const QSqlDatabase &db) const;

    QString m_dbConnectionName;
    // Prepared once per text and kept: on a database server a fresh statement per call
    // costs a prepare and a release besides the execution.
    struct Prepared
    {
        std::unique_ptr<QSqlQuery> all, selected;
        std::unique_ptr<PgStatement> pgAll, pgSelected;
    };
    mutable Prepared m_prepared;
};

} // namespace kdr
