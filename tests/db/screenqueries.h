#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

// The screen's three query texts as its definition holds them; the tests run them verbatim.
inline const QString kBranchList = QStringList{
    QStringLiteral("SELECT"),
    QStringLiteral("   CDFILIAL, NMFILIAL"),
    QStringLiteral("FROM"),
    QStringLiteral("   FILIAL,"),
    QStringLiteral("   PARAM(:P_CDFILIAL)CDFILIAL"),
    QStringLiteral("WHERE"),
    QStringLiteral("   (CDFILIAL = NVLSTR(CDFILIAL.PARAM, CDFILIAL))"),
    QStringLiteral("ORDER BY"),
    QStringLiteral("   CDFILIAL"),
}.join(QLatin1Char('\n'));

inline const QString kBranchCheck =
    QStringLiteral("SELECT\n   CDFILIAL, NMFILIAL\nFROM\n   FILIAL\nWHERE\n   (CDFILIAL = :P_CDFILIAL)");

inline const QString kCompanyList = QStringLiteral("SELECT CDCIA, SGCIA, NMCIA \n   FROM COMPANHIA");

// A null bound as text, as a cleared parameter is.
inline const QVariant kNullText = QVariant(QMetaType::fromType<QString>());
