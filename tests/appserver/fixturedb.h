#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// A demonstration database plus a few schedules of our own on branch "ZZ01", placed on
// the edges the server's filter must get right: the first and last instant of the
// period, the instant before and after it, one number under two companies, a company
// without a short name; and one on each day from 28/12/1899 to the epoch and on the
// calendar's first and last days, for the automation dates around and below zero.
namespace FixtureDb {

inline const QString branch = QStringLiteral("ZZ01");
inline const QDate first{2026, 3, 1};
inline const QDate last{2026, 3, 31};

// Creates the database at path; returns an empty text or what went wrong.
QString create(const QString &path);

// Adds a branch with count schedules inside the period, for an answer too long to be sent
// in one piece.
QString addMany(const QString &path, const QString &branch, int count);

// "NRPROGSERV/CDCIA" of every schedule in the database, filtered and ordered by plain
// C++ code, independent of the server's SQL. An allCompanies of false uses companies.
struct Filter
{
    QString branch;
    QDate first;
    QDate last;
    QString situations;
    bool allCompanies = true;
    QStringList companies;
};
QStringList expectedKeys(const QString &path, const Filter &filter, QString *error);

// The busiest branch and the companies it uses, for a check on the demonstration data.
struct Sample
{
    QString branch;
    QDate first;
    QDate last;
    QStringList companies;
};
Sample sample(const QString &path, QString *error);

// Renames PROGSERV away or back, to make the server's query fail and then recover.
QString hideSchedules(const QString &path, bool hide);

} // namespace FixtureDb
