#pragma once

#include "core/export.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace kdr {

enum TFieldType : int { ftUnknown, ftString, ftInteger, ftFloat, ftDate, ftDateTime, ftBoolean };
enum TParamType : int { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

QString fieldTypeName(TFieldType t);
TFieldType fieldTypeFromName(const QString &name, bool *ok = nullptr);

// A named query parameter; a null value is SQL NULL.
class KDR_EXPORT TParam
{
public:
    TParam(const QString &name, TFieldType type = ftUnknown, TParamType paramType = ptUnknown);

    QString Name() const { return m_name; }
    TFieldType DataType() const { return m_dataType; }
    void setDataType(TFieldType t) { m_dataType = t; }
    TParamType ParamType() const { return m_paramType; }
    void setParamType(TParamType t) { m_paramType = t; }

    bool IsNull() const { return m_value.isNull(); }
    void Clear() { m_value = QVariant(); }
    QString AsString() const;
    void setAsString(const QString &v);
    // The date value as the screens use it (days since 30 December 1899); makes the type a date.
    double AsDate() const;
    void setAsDate(double v);
    QVariant Value() const { return m_value; }
    void setValue(const QVariant &v) { m_value = v; }
    // What a query binds: null of the declared type, or the value.
    QVariant boundValue() const;

private:
    QString m_name;
    TFieldType m_dataType;
    TParamType m_paramType;
    QVariant m_value;
};

// The ordered parameter collection of a query.
class KDR_EXPORT TParams
{
public:
    TParams() = default;
    TParams(const TParams &other);
    TParams &operator=(const TParams &other);

    int Count() const { return int(m_items.size()); }
    TParam &Items(int i) const { return *m_items.at(i); }
    TParam *FindParam(const QString &name) const;
    // Throws kdr::Exception naming the parameter when the collection lacks it.
    TParam &ParamByName(const QString &name) const;
    TParam &CreateParam(TFieldType type, const QString &name, TParamType paramType);
    void Clear() { m_items.clear(); }
    QStringList names() const;

private:
    QList<std::shared_ptr<TParam>> m_items;
};

} // namespace kdr
