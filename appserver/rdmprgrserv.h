#pragma once

#include "serverobject.h"

#include <QDate>
#include <QSqlQuery>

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
    static Filter filterFrom(const QJsonArray &params);
    // The schedules' query, executed, its rows still to read.
    QSqlQuery &schedules(const Filter &filter) const;

    QString m_dbConnectionName;
    // Prepared once per text and kept: on a database server a fresh statement per call
    // costs a prepare and a release besides the execution.
    struct Prepared
    {
        std::unique_ptr<QSqlQuery> all, selected, oneShot;
    };
    mutable Prepared m_prepared;
};

} // namespace kdr
