/*
 * Holds a query's named parameters, finds them by name and gives the values to bind. One table
 * translates field types to names and back. Setting a value as text or date can also set the
 * parameter's type, which boundValue consults only when the value is null. Copying a TParams
 * creates new items, so changing a parameter in the copy leaves the source alone.
 */
#include "vcl/tparams.h"

#include "core/automationdate.h"
#include "core/exception.h"

#include <QDate>

namespace kdr {

namespace {
const struct
{
    TFieldType type;
    const char *name;
} kTypeNames[] = {{ftUnknown, "ftUnknown"}, {ftString, "ftString"}, {ftInteger, "ftInteger"},
                  {ftFloat, "ftFloat"},     {ftDate, "ftDate"},     {ftDateTime, "ftDateTime"},
                  {ftBoolean, "ftBoolean"}};
}

QString fieldTypeName(TFieldType t)
{
    for (const auto &e : kTypeNames)
        if (e.type == t)
            return QString::fromLatin1(e.name);
    return QStringLiteral("ftUnknown");
}

TFieldType fieldTypeFromName(const QString &name, bool *ok)
{
    for (const auto &e : kTypeNames)
        if (name == QLatin1String(e.name)) {
            if (ok)
                *ok = true;
            return e.type;
        }
    // ok tells an unlisted name from "ftUnknown" itself, since both return ftUnknown.
    if (ok)
        *ok = false;
    return ftUnknown;
}

TParam::TParam(const QString &name, TFieldType type, TParamType paramType)
    : m_name(name), m_dataType(type), m_paramType(paramType)
{
}

QString TParam::AsString() const
{
    if (m_value.metaType() == QMetaType::fromType<QDate>())
        return m_value.toDate().toString(Qt::ISODate);
    return m_value.toString();
}

void TParam::setAsString(const QString &v)
{
    // Only an untyped parameter becomes a string. One declared ftInteger keeps its type, yet holds
    // the text, and boundValue returns that text.
    if (m_dataType == ftUnknown)
        m_dataType = ftString;
    m_value = v;
}

double TParam::AsDate() const
{
    // Null and day zero both give 0.0; IsNull tells them apart.
    if (m_value.isNull())
        return 0.0;
    if (m_value.metaType() == QMetaType::fromType<QDate>())
        return AutomationDate::fromDate(m_value.toDate());
    return m_value.toDouble();
}

void TParam::setAsDate(double v)
{
    m_dataType = ftDate;
    m_value = AutomationDate::toDate(v);
}

QVariant TParam::boundValue() const
{
    // A null is given a type here, so that the query binds a NULL of that type; types without a
    // case of their own use a null string.
    if (!m_value.isNull())
        return m_value;
    switch (m_dataType) {
    case ftDate: return QVariant(QMetaType::fromType<QDate>());
    case ftInteger: return QVariant(QMetaType::fromType<int>());
    case ftFloat: return QVariant(QMetaType::fromType<double>());
    default: return QVariant(QMetaType::fromType<QString>());
    }
}

TParams::TParams(const TParams &other)
{
    *this = other;
}

TParams &TParams::operator=(const TParams &other)
{
    // Without this check, self-assignment would clear the items before copying them.
    if (this == &other)
        return *this;
    m_items.clear();
    for (const auto &p : other.m_items)
        m_items.append(std::make_shared<TParam>(*p));
    return *this;
}

TParam *TParams::FindParam(const QString &name) const
{
    // Case is ignored and the first match wins. CreateParam does not check for duplicates, so a
    // second parameter of the same name is reached only through Items.
    for (const auto &p : m_items)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TParam &TParams::ParamByName(const QString &name) const
{
    TParam *p = FindParam(name);
    if (!p)
        throw Exception(QStringLiteral("Parâmetro '%1' não encontrado na consulta.").arg(name));
    return *p;
}

TParam &TParams::CreateParam(TFieldType type, const QString &name, TParamType paramType)
{
    // Each item has its own heap allocation, so the returned reference survives later additions;
    // Clear or an assignment to the collection ends it.
    m_items.append(std::make_shared<TParam>(name, type, paramType));
    return *m_items.last();
}

QStringList TParams::names() const
{
    QStringList n;
    for (const auto &p : m_items)
        n << p->Name();
    return n;
}

} // namespace kdr
