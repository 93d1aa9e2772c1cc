/*
 * Builds, extends and queries the test database directly, without going through the server. Each
 * function opens the file at the given path, runs its work as a lambda and closes the connection
 * again; failures travel back as text, and an empty text means success. create comes first, since
 * it adds the companies that addMany refers to and the schedules on the edges of the period.
 * expectedKeys repeats the server's filter over the whole table in C++, and sample derives a
 * period and companies from the data to feed such a filter.
 */
#include "fixturedb.h"

#include "core/exception.h"
#include "db/database.h"

#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace FixtureDb {

namespace {

// One name serves every connection opened here, so the functions run one after another and the
// work passed to withDatabase must not call withDatabase again.
const QString connectionName = QStringLiteral("tst.fixture");

// One row of PROGSERV as it is stored; the columns not listed here get the same filler values in
// create.
struct Schedule
{
    // Ten digits padded with zeros, so that ordering the numbers as text and by value gives the
    // same result.
    const char *number;
    const char *company;
    // Text in the form yyyy-MM-dd HH:mm:ss; expectedKeys relies on the first ten characters being
    // the day.
    const char *start;
    const char *situation;
};

// Inside the period: 0009, 0010 (two companies), 0011, 0014. Outside: 0012, 0013. Far from it,
// one on each of the days around the epoch and on the calendar's first and last days.
const Schedule schedules[] = {
    {"0000000010", "Z001", "2026-03-01 00:00:00", "P"},
    {"0000000011", "Z002", "2026-03-31 23:59:59", "C"},
    {"0000000012", "Z001", "2026-02-28 23:59:59", "P"},
    {"0000000013", "Z001", "2026-04-01 00:00:00", "P"},
    {"0000000014", "Z001", "2026-03-15 10:00:00", "G"},
    {"0000000010", "Z002", "2026-03-10 08:00:00", "P"},
    {"0000000009", "Z003", "2026-03-20 08:00:00", "P"},
    {"0000000015", "Z001", "1899-12-28 12:00:00", "P"},
    {"0000000016", "Z001", "1899-12-29 06:00:00", "P"},
    {"0000000017", "Z001", "1899-12-30 08:00:00", "P"},
    {"0000000018", "Z001", "0001-01-01 12:00:00", "P"},
    {"0000000019", "Z002", "9999-12-31 23:59:59", "P"},
};

// Runs fn on a connection to path, closing it whatever happens.
template<typename Fn>
QString withDatabase(const QString &path, Fn fn)
{
    QString error;
    try {
        kdr::DbSettings settings;
        settings.path = path;
        // The handle lives only inside the try block, so it is gone before the connection is
        // closed by name below.
        QSqlDatabase db = kdr::Database::open(settings, connectionName);
        error = fn(db);
    } catch (const kdr::Exception &e) {
        error = e.message();
    }
    kdr::Database::close(connectionName);
    return error;
}

// Binds the values by position and runs the prepared query, which can then be run again with other
// values. The text is empty on success, which is why callers go on only when isEmpty() holds.
QString exec(QSqlQuery &query, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    return query.exec() ? QString() : query.lastError().text();
}

} // namespace

QString create(const QString &path)
{
    return withDatabase(path, [](QSqlDatabase &db) -> QString {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (?, ?)"));
        if (QString e = exec(query, {branch, QStringLiteral("Filial de teste")}); !e.isEmpty())
            return e;
        query.prepare(QStringLiteral("INSERT INTO COMPANHIA (CDCIA, SGCIA, NMCIA) VALUES (?, ?, ?)"));
        for (const auto &[code, shortName] : {std::pair{"Z001", "ZUM"}, std::pair{"Z002", "ZDOIS"}}) {
            if (QString e = exec(query, {QString::fromLatin1(code), QString::fromLatin1(shortName),
                                         QStringLiteral("Companhia de teste")});
                !e.isEmpty())
                return e;
        }
        // Reuses the statement prepared above; the null QVariant stores NULL in SGCIA, which gives
        // the tests a company whose short name must come back as null.
        if (QString e = exec(query, {QStringLiteral("Z003"), QVariant(), QStringLiteral("Sem sigla")}); !e.isEmpty())
            return e;
        query.prepare(QStringLiteral("INSERT INTO PROGSERV (NRPROGSERV, CDCIA, CDFILIAL, DTINICIO, IDSITUACAO, "
                                     "DSSERVICO, NMCLIENTE, QTHORAS, VLSERVICO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const Schedule &s : schedules) {
            if (QString e = exec(query, {QString::fromLatin1(s.number), QString::fromLatin1(s.company), branch,
                                         QString::fromLatin1(s.start), QString::fromLatin1(s.situation),
                                         QStringLiteral("Serviço de teste"), QStringLiteral("Cliente de teste"),
                                         1.5, 100.0});
                !e.isEmpty())
                return e;
        }
        return {};
    });
}

// Spreads count schedules over the 31 days of March 2026 inside one transaction, so the rows are
// not committed one by one. Row 31, for instance, gets number 0700000031, falls on 1 March again
// at 07:31, and has company Z002 with situation C. Company and situation both follow i % 3, so
// they always pair up the same way.
QString addMany(const QString &path, const QString &manyBranch, int count)
{
    return withDatabase(path, [&](QSqlDatabase &db) -> QString {
        QSqlQuery query(db);
        db.transaction();
        query.prepare(QStringLiteral("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (?, ?)"));
        if (QString e = exec(query, {manyBranch, QStringLiteral("Filial de muitas programações")}); !e.isEmpty())
            return e;
        query.prepare(QStringLiteral("INSERT INTO PROGSERV (NRPROGSERV, CDCIA, CDFILIAL, DTINICIO, IDSITUACAO, "
                                     "DSSERVICO, NMCLIENTE, QTHORAS, VLSERVICO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        static const char *const companies[] = {"Z001", "Z002", "Z003"};
        static const char *const situations[] = {"P", "C", "G"};
        for (int i = 0; i < count; ++i) {
            const QDateTime start(first.addDays(i % 31), QTime(i % 24, i % 60));
            if (QString e = exec(query, {QStringLiteral("%1").arg(700000000 + i, 10, 10, QLatin1Char('0')),
                                         QString::fromLatin1(companies[i % 3]), manyBranch,
                                         start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                         QString::fromLatin1(situations[i % 3]), QStringLiteral("Serviço"),
                                         QStringLiteral("Cliente"), 1.0, 10.0});
                !e.isEmpty()) {
                db.rollback();
                return e;
            }
        }
        return db.commit() ? QString() : db.lastError().text();
    });
}

// Reads the table without a WHERE clause and decides on each row here, so a mistake in the
// server's SQL is not repeated in the expected result. Check *error before using the keys, because
// a failed query returns an empty list too.
QStringList expectedKeys(const QString &path, const Filter &filter, QString *error)
{
    QStringList keys;
    *error = withDatabase(path, [&](QSqlDatabase &db) -> QString {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT NRPROGSERV, CDCIA, CDFILIAL, DTINICIO, IDSITUACAO FROM PROGSERV")))
            return query.lastError().text();
        while (query.next()) {
            const QString company = query.value(1).toString();
            // Dropping the time makes both ends of the period whole days: 2026-03-31 23:59:59
            // still counts as 31 March.
            const QDate day = QDate::fromString(query.value(3).toString().left(10), Qt::ISODate);
            // The separators on both sides make this a match on a whole entry: P becomes _P_,
            // which is found in _P_C_ but not in _C_G_ or in a lone underscore.
            const QString situation = QLatin1Char('_') + query.value(4).toString() + QLatin1Char('_');
            if (query.value(2).toString() == filter.branch && day >= filter.first && day <= filter.last
                && filter.situations.contains(situation)
                && (filter.allCompanies || filter.companies.contains(company)))
                keys.append(query.value(0).toString() + QLatin1Char('/') + company);
        }
        return {};
    });
    // Sorting the joined text orders by number and then by company, so 0000000010/Z001 precedes
    // 0000000010/Z002.
    std::sort(keys.begin(), keys.end());
    return keys;
}

Sample sample(const QString &path, QString *error)
{
    Sample result;
    *error = withDatabase(path, [&](QSqlDatabase &db) -> QString {
        QSqlQuery query(db);
        // A tie between equally busy branches goes to the lowest code, so the choice is the same
        // on each run.
        if (!query.exec(QStringLiteral("SELECT CDFILIAL, COUNT(*) FROM PROGSERV GROUP BY CDFILIAL "
                                       "ORDER BY COUNT(*) DESC, CDFILIAL LIMIT 1"))
            || !query.next())
            return QStringLiteral("no schedules in the demonstration data");
        result.branch = query.value(0).toString();
        query.prepare(QStringLiteral("SELECT DISTINCT DATE(DTINICIO), CDCIA FROM PROGSERV WHERE CDFILIAL = ? "
                                     "ORDER BY 1"));
        query.addBindValue(result.branch);
        if (!query.exec())
            return query.lastError().text();
        // Holds one entry for each pair of day and company, in day order, so a day used by three
        // companies appears three times. It cannot be empty, as the branch was taken from existing
        // rows.
        QList<QDate> days;
        QMap<QString, int> companies;
        while (query.next()) {
            days.append(QDate::fromString(query.value(0).toString(), Qt::ISODate));
            ++companies[query.value(1).toString()];
        }
        // The middle half of the days, so rows fall on both sides of the period.
        result.first = days.at(days.size() / 4);
        // With 40 entries the period runs from entry 10 to entry 30; the index stays below the
        // size for any list that is not empty.
        result.last = days.at(days.size() * 3 / 4);
        const QStringList codes = companies.keys();
        // Takes every third code in sorted order, so a branch with several companies leaves some
        // out, and one with a single company still selects it.
        for (qsizetype i = 0; i < codes.size(); i += 3)
            result.companies.append(codes.at(i));
        return {};
    });
    return result;
}

// Calls come in pairs, true and then false; until the second one, any other function here that
// uses PROGSERV fails as well.
QString hideSchedules(const QString &path, bool hide)
{
    return withDatabase(path, [hide](QSqlDatabase &db) -> QString {
        QSqlQuery query(db);
        const QString sql = hide ? QStringLiteral("ALTER TABLE PROGSERV RENAME TO PROGSERV_HIDDEN")
                                 : QStringLiteral("ALTER TABLE PROGSERV_HIDDEN RENAME TO PROGSERV");
        return query.exec(sql) ? QString() : query.lastError().text();
    });
}

} // namespace FixtureDb
