// Selection texts: the parser, and SELKEYS reading the same text inside SQL. Both must agree:
// the same keys in the same order, or both refuse. A text the parser takes survives a round
// trip through the encoder.
#include "fuzzsupport.h"

#include "core/exception.h"
#include "core/selectiontext.h"
#include "db/sqlitefunctions.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace {

// The connection is built on the first call and kept for the process, so the runs share one
// database and the setup is paid for once.
QSqlDatabase &memoryDb()
{
    static QSqlDatabase db = [] {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz.selection"));
        d.setDatabaseName(QStringLiteral(":memory:"));
        if (!d.open())
            kdr::fuzz::broken("no in-memory SQLite database");
        // SQLite keeps added functions per connection, so SELKEYS has to be registered on this
        // one, after it is open.
        kdr::registerSqliteFunctions(d);
        return d;
    }();
    return db;
}

// No value means the parser refused the text, while an empty list means it took the text and found
// no keys.
std::optional<QStringList> decoded(const QString &text)
{
    try {
        return kdr::SelectionText::decode(text);
    } catch (const kdr::Exception &) {
        return std::nullopt;
    }
}

// A failed exec counts as a refusal, which makes the result comparable with that of decoded.
std::optional<QStringList> throughSql(const QString &text)
{
    QSqlQuery query(memoryDb());
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT KEY FROM SELKEYS(?)")))
        kdr::fuzz::broken("SELKEYS is not registered");
    query.addBindValue(text);
    if (!query.exec())
        return std::nullopt;
    QStringList keys;
    while (query.next())
        keys.append(query.value(0).toString());
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kdr::fuzz::startApplication(kdr::fuzz::App::Core);
    const QString text = QString::fromUtf8(kdr::fuzz::bytes(data, size));
    const std::optional<QStringList> keys = decoded(text);
    const std::optional<QStringList> sqlKeys = throughSql(text);
    // Past this check and the next, both results hold a list, which the dereferences below rely
    // on.
    if (keys.has_value() != sqlKeys.has_value())
        kdr::fuzz::broken("the parser and SELKEYS disagree on whether the text is valid");
    if (!keys)
        return 0;
    if (*keys != *sqlKeys)
        kdr::fuzz::broken("the parser and SELKEYS read different keys");
    // The comparison is between optionals, so a refusal of the encoded text counts as a broken
    // round trip too.
    if (decoded(kdr::SelectionText::encode(*keys)) != keys)
        kdr::fuzz::broken("encoding the keys and reading them back changed them");
    return 0;
}
