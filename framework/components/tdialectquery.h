/*
 * Declares a query component that carries a general SQL text, three engine texts and one parameter
 * list, and shows its rows through an inner data set. A caller fills the texts and parameters
 * first, then calls Open or sets Active, and reads the rows from Query(). The MEMBER properties
 * write their fields directly, so changing a text leaves the rows already loaded as they are until
 * the next Open.
 */
#pragma once

#include "core/export.h"
#include "vcl/dataset.h"
#include "vcl/tparams.h"

#include <QObject>
#include <QPointer>
#include <QSqlDriver>
#include <QStringList>

namespace kdr {

// Behaves as TStringField; Q_OBJECT gives it a class name of its own in the meta-object system.
class KDR_EXPORT TDialectStringField : public TStringField
{
    Q_OBJECT
public:
    explicit TDialectStringField(QObject *parent = nullptr) : TStringField(parent) {}
};

// A query that runs the SQL text written for the database in use, with its parameters always
// bound, never spliced. Its rows live in the inner data set Query, which data sources show.
class KDR_EXPORT TDialectQuery : public QObject, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QStringList SQL MEMBER m_sql)
    Q_PROPERTY(QStringList SQL_ORACLE MEMBER m_sqlOracle)
    Q_PROPERTY(QStringList SQL_MSSQL MEMBER m_sqlMssql)
    Q_PROPERTY(QStringList SQL_IB MEMBER m_sqlIb)
    Q_PROPERTY(QVariantList Params READ paramsList WRITE setParamsList)
    Q_PROPERTY(bool Active READ Active WRITE setActive)
    Q_PROPERTY(QObject *Query READ queryObject)
    Q_PROPERTY(QObject *ADOConnection MEMBER m_adoConnection)
    Q_PROPERTY(QObject *DataBase MEMBER m_dataBase)
    Q_PROPERTY(QObject *Transaction MEMBER m_transaction)
    Q_PROPERTY(QString ADOCursorLocation MEMBER m_cursorLocation)
    Q_PROPERTY(QString ADOCursorType MEMBER m_cursorType)
    Q_PROPERTY(QString ADOLockType MEMBER m_lockType)
    Q_PROPERTY(int ADOCacheSize MEMBER m_cacheSize)
    Q_PROPERTY(int ADOMaxRecords MEMBER m_maxRecords)
    Q_PROPERTY(QString ADOMarshalOptions MEMBER m_marshalOptions)
    Q_PROPERTY(QStringList ADOExecuteOptions MEMBER m_executeOptions)
    Q_PROPERTY(bool ADOEnableBCD MEMBER m_enableBcd)
    Q_PROPERTY(bool ADOFiltered MEMBER m_filtered)
    Q_PROPERTY(bool ADOPrepared MEMBER m_prepared)
    Q_PROPERTY(bool AutoCalcFields MEMBER m_autoCalcFields)
    Q_PROPERTY(bool ParamCheck MEMBER m_paramCheck)
    Q_PROPERTY(bool CachedUpdates MEMBER m_cachedUpdates)
    Q_PROPERTY(bool ObjectView MEMBER m_objectView)
public:
    explicit TDialectQuery(QObject *parent = nullptr);

    TDataSet *Query() const { return m_query; }
    // This is the live list, not a copy: values set through it are the ones the next Open binds.
    TParams &ParamData() { return m_params; }
    TParam &ParamByName(const QString &name) { return m_params.ParamByName(name); }

    // The text this query runs on the given engine, by the dialect rule (db/dialect.h).
    QString textFor(QSqlDriver::DbmsType engine) const;
    QStringList SQLText(const QString &key) const;

    // Throws kdr::Exception with the database's message and what to check.
    void Open();
    void Close();
    // Tells about the rows now in the inner data set; it does not run the query.
    bool IsEmpty() const { return m_query->IsEmpty(); }
    bool Active() const { return m_query->Active(); }
    void setActive(bool a);

private:
    // Serves the Query property, whose declared type is QObject *; C++ callers use Query() and get
    // the TDataSet.
    QObject *queryObject() const { return m_query; }
    QVariantList paramsList() const;
    void setParamsList(const QVariantList &l);

    // Created in the constructor with this object as parent and never replaced, so the inline
    // methods above use it without a null test.
    TDataSet *m_query;
    TParams m_params;
    // One entry per line of SQL; textFor joins them before the text is run.
    QStringList m_sql, m_sqlOracle, m_sqlMssql, m_sqlIb;
    QObject *m_adoConnection = nullptr;
    QObject *m_dataBase = nullptr;
    QObject *m_transaction = nullptr;
    QString m_cursorLocation = QStringLiteral("clUseClient");
    QString m_cursorType = QStringLiteral("ctKeyset");
    QString m_lockType = QStringLiteral("ltOptimistic");
    int m_cacheSize = 1;
    int m_maxRecords = 0;
    QString m_marshalOptions = QStringLiteral("moMarshalAll");
    QStringList m_executeOptions;
    bool m_enableBcd = true, m_filtered = false, m_prepared = false, m_autoCalcFields = true;
    bool m_paramCheck = true, m_cachedUpdates = false, m_objectView = false;
};

} // namespace kdr
