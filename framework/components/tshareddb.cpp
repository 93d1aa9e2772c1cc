#include "components/tshareddb.h"

#include "core/exception.h"
#include "db/database.h"
#include "forms/formreader.h"
#include <QCoreApplication>

namespace kdr {

namespace {
// Literal, not a global QString: the instance may be made during static initialisation.
#define kConnection QStringLiteral("dtmSharedDb")
}

TSharedDb::TSharedDb()
{
    setObjectName(kConnection);
    for (const char *link : {"adoConnection", "ibDatabase", "ibTransaction"}) {
        auto *o = new QObject(this);
        o->setObjectName(QString::fromLatin1(link));
    }
    FormReader::registerGlobal(kConnection, this);
}

TSharedDb &TSharedDb::instance()
{
    static TSharedDb *db = new TSharedDb; // lives as long as the process, like the host's data module
    return *db;
}

void TSharedDb::open(const DbSettings &settings)
{
    close();
    Database::open(settings, kConnection);
    m_settings = settings;
    m_open = true;
}

void TSharedDb::close()
{
    if (m_open)
        Database::close(kConnection);
    m_open = false;
}

bool TSharedDb::isOpen() const
{
    return m_open;
}

QSqlDatabase TSharedDb::database() const
{
    if (!m_open)
        throw Exception(QCoreApplication::translate("kdr::TSharedDb", "O banco de dados compartilhado não está aberto. Verifique as configurações do banco de dados."));
    // As the application server does before each query: a SQLite file replaced since the open is
    // opened again and a deleted one is reported, so the screens and the server read one file.
    return Database::reopenIfReplaced(kConnection);
}

} // namespace kdr
