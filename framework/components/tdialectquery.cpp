/*
 * Runs one query that is kept in several wordings, one general and three for particular database
 * engines, and holds its rows in an inner data set. Open picks the wording for the shared
 * connection, binds the declared parameters by name, copies the whole result and hands it over in
 * one step at the end. A failure on the way throws before that step, so the data set is not loaded
 * with part of a result. The parameter list also converts to and from plain maps, which carry
 * declarations but no values.
 */
#include "components/tdialectquery.h"

#include "components/tshareddb.h"
#include "core/exception.h"
#include "db/database.h"
#include "db/dblog.h"
#include "db/dialect.h"
#include "db/sqlparameters.h"
#include "db/sqlvalues.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QCoreApplication>

namespace kdr {

namespace {

// The rows of a dialect query.
class TQueryDataSet : public TDataSet
{
public:
    using TDataSet::TDataSet;
    // Open casts m_query to this class without a check, which holds because the constructor
    // creates it as one.
    void load(QVector<TColumn> cols, QVector<QVector<QVariant>> rows) { setTable(std::move(cols), std::move(rows)); }
};

TFieldType typeOf(const QMetaType &t)
{
    switch (t.id()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: return ftInteger;
    case QMetaType::Double: return ftFloat;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::Bool: return ftBoolean;
    // Types not named above, such as times and byte arrays, become string columns.
    default: return ftString;
    }
}

} // namespace

TDialectQuery::TDialectQuery(QObject *parent) : QObject(parent), m_query(new TQueryDataSet(this))
{
    m_query->setObjectName(QStringLiteral("Query"));
}

QStringList TDialectQuery::SQLText(const QString &key) const
{
    if (key == QLatin1String("SQL_IB"))
        return m_sqlIb;
    if (key == QLatin1String("SQL_ORACLE"))
        return m_sqlOracle;
    if (key == QLatin1String("SQL_MSSQL"))
        return m_sqlMssql;
    // A key other than the three above gets the general text, an unknown one included; the
    // comparison minds case.
    return m_sql;
}

QString TDialectQuery::textFor(QSqlDriver::DbmsType engine) const
{
    // All four wordings go in, and one left blank arrives as an empty text; the choice between
    // them is made in Dialect::pick.
    const QHash<QString, QString> texts = {
        {QStringLiteral("SQL"), m_sql.join(QLatin1Char('\n'))},
        {QStringLiteral("SQL_IB"), m_sqlIb.join(QLatin1Char('\n'))},
        {QStringLiteral("SQL_ORACLE"), m_sqlOracle.join(QLatin1Char('\n'))},
        {QStringLiteral("SQL_MSSQL"), m_sqlMssql.join(QLatin1Char('\n'))},
    };
    return Dialect::pick(engine, texts);
}

void TDialectQuery::Open()
{
    QSqlDatabase db = TSharedDb::instance().database();
    const QString sql = textFor(Dialect::engineOf(db));
    QSqlQuery q(db);
    // Has to be set before the query runs. The rows are copied in a single pass, so the driver
    // need not keep them for moving back.
    q.setForwardOnly(true);
    // Logs the error and returns the exception instead of throwing it, so each caller reads "throw
    // fail(...)". A database in use gets its own message in place of the general one.
    auto fail = [&](const QSqlError &e) {
        qCWarning(lcDb) << objectName() << "failed:" << e.text();
        if (Database::inUse(db, e.nativeErrorCode()))
            return Exception(Database::inUseMessage(db));
        return Exception(QCoreApplication::translate("kdr::TDialectQuery", "Erro ao consultar o banco de dados (%1): %2. "
                                        "Verifique se o banco de dados está acessível e tente de novo.")
                             .arg(objectName(), e.text().trimmed()));
    };
    if (!q.prepare(sql))
        throw fail(q.lastError());
    // Bound by the names the text uses, which may differ in case from the declared ones; a
    // placeholder left unbound would silently run as NULL (for PARAM(), "every row").
    for (const QString &name : SqlParameters::names(sql)) {
        const TParam *p = m_params.FindParam(name);
        if (!p)
            throw Exception(QStringLiteral("A consulta %1 usa o parâmetro :%2, que ela não declara. "
                                           "Declare o parâmetro na definição da consulta.")
                                .arg(objectName(), name));
        // Names come from the text without their colon, while a named placeholder is bound with
        // it. A parameter that is declared but not used in the chosen wording is simply not bound.
        SqlValues::bind(q, QLatin1Char(':') + name, p->boundValue());
    }
    if (!q.exec())
        throw fail(q.lastError());
    const QSqlRecord rec = q.record();
    QVector<TColumn> cols;
    // Drivers report an unknown length as -1, which qMax turns into 0.
    for (int c = 0; c < rec.count(); ++c)
        cols.append({rec.fieldName(c), typeOf(rec.field(c).metaType()), qMax(0, rec.field(c).length()), false});
    QVector<QVector<QVariant>> rows;
    while (q.next()) {
        QVector<QVariant> r(cols.size());
        for (int c = 0; c < cols.size(); ++c)
            r[c] = SqlValues::read(q, c);
        rows.append(std::move(r));
    }
    // next() returns false both after the last row and when fetching fails. Without this test a
    // broken read would pass for a shorter result.
    if (q.lastError().isValid())
        throw fail(q.lastError());
    // Replaces the rows in one go, after everything that can fail in the query has succeeded.
    static_cast<TQueryDataSet *>(m_query)->load(std::move(cols), std::move(rows));
}

void TDialectQuery::Close()
{
    // There is no statement to end here: the QSqlQuery is local to Open and went with it.
    m_query->setActive(false);
}

void TDialectQuery::setActive(bool a)
{
    // Setting true on an open query runs it again, with the parameter values of that moment.
    if (a)
        Open();
    else
        Close();
}

QVariantList TDialectQuery::paramsList() const
{
    QVariantList l;
    for (int i = 0; i < m_params.Count(); ++i) {
        const TParam &p = m_params.Items(i);
        // Two kinds are told apart here: a ParamType other than ptUnknown is written as ptInput,
        // and setParamsList reads names other than "ptInput" as ptUnknown.
        l.append(QVariantMap{{QStringLiteral("Name"), p.Name()},
                             {QStringLiteral("DataType"), fieldTypeName(p.DataType())},
                             {QStringLiteral("ParamType"), p.ParamType() == ptUnknown ? QStringLiteral("ptUnknown")
                                                                                       : QStringLiteral("ptInput")}});
    }
    return l;
}

void TDialectQuery::setParamsList(const QVariantList &l)
{
    // The list replaces the old declarations, so values given to the old parameters are lost. An
    // entry without DataType counts as ftUnknown, while a type name that is not known throws.
    m_params.Clear();
    for (const QVariant &v : l) {
        const QVariantMap m = v.toMap();
        bool ok = false;
        const TFieldType t = fieldTypeFromName(m.value(QStringLiteral("DataType"), QStringLiteral("ftUnknown")).toString(), &ok);
        if (!ok)
            throw Exception(QStringLiteral("tipo de parâmetro desconhecido '%1'.").arg(m.value(QStringLiteral("DataType")).toString()));
        const QString pt = m.value(QStringLiteral("ParamType"), QStringLiteral("ptUnknown")).toString();
        m_params.CreateParam(t, m.value(QStringLiteral("Name")).toString(), pt == QLatin1String("ptInput") ? ptInput : ptUnknown);
    }
}

} // namespace kdr
