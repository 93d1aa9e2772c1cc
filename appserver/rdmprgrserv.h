#pragma once

#include "serverobject.h"

#include <QDate>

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

    JsonText getProgramacao(const QJsonArray &params) const;
    static Filter filterFrom(const QJsonArray &params);
    QByteArray schedules(const Filter &filter) const;

    QString m_dbConnectionName;
};

} // namespace kdr
