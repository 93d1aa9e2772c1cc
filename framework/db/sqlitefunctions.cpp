#include "db/sqlitefunctions.h"

#include "core/exception.h"
#include "core/selectiontext.h"
#include "db/dblog.h"

#include <QDate>
#include <QSqlDriver>
#include <QVariant>
#include <QStringList>

#include <sqlite3.h>

#include <new>

// PARAM and SELKEYS are eponymous-only virtual tables: the call's argument reaches the
// table through a HIDDEN column, so PARAM(:P) and SELKEYS(:P) read like functions in a
// FROM clause while the value stays a bound parameter.

namespace kdr {
namespace {

constexpr int kResultColumn = 0;
constexpr int kArgumentColumn = 1;

// ---- shared by both table functions ----------------------------------------------------

int connectTable(sqlite3 *db, void *aux, int, const char *const *, sqlite3_vtab **out, char **error)
{
    const char *schema = static_cast<const char *>(aux);
    const int rc = sqlite3_declare_vtab(db, schema);
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    // They read nothing but their argument, so views and triggers may use them.
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    auto *table = new (std::nothrow) sqlite3_vtab{};
    if (!table)
        return SQLITE_NOMEM;
    *out = table;
    return SQLITE_OK;
}

int disconnectTable(sqlite3_vtab *table)
{
    sqlite3_free(table->zErrMsg);
    delete table;
    return SQLITE_OK;
}

void setTableError(sqlite3_vtab *table, const QString &message)
{
    sqlite3_free(table->zErrMsg);
    table->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
}

// The argument arrives as an equality constraint on the hidden column. It must be
// omitted from SQLite's own re-check: PARAM(NULL) would otherwise lose its one row,
// since NULL = NULL is not true.
int bestIndexFor(sqlite3_index_info *info, double rowsWithArgument, bool unique)
{
    int argument = -1;
    bool unusableArgument = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (c.iColumn != kArgumentColumn || c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        if (!c.usable) {
            unusableArgument = true;
            continue;
        }
        argument = i;
        break;
    }
    if (argument < 0) {
        // Another plan must first supply the value (e.g. an argument taken from a joined
        // table); without any argument the call means a NULL argument.
        if (unusableArgument)
            return SQLITE_CONSTRAINT;
        info->idxNum = 0;
    } else {
        info->aConstraintUsage[argument].argvIndex = 1;
        info->aConstraintUsage[argument].omit = 1;
        info->idxNum = 1;
    }
    info->estimatedCost = 1.0;
    info->estimatedRows = static_cast<sqlite3_int64>(rowsWithArgument);
    if (unique)
        info->idxFlags |= SQLITE_INDEX_SCAN_UNIQUE;
    return SQLITE_OK;
}

sqlite3_module baseModule()
{
    sqlite3_module m{};
    m.iVersion = 0;
    m.xCreate = nullptr; // eponymous-only: no CREATE VIRTUAL TABLE
    m.xConnect = connectTable;
    m.xDisconnect = disconnectTable;
    m.xDestroy = nullptr;
    return m;
}

// Both table functions keep a copy of their argument in the cursor.
template<class Cursor>
int openCursor(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    auto *cursor = new (std::nothrow) Cursor{};
    if (!cursor)
        return SQLITE_NOMEM;
    *out = cursor;
    return SQLITE_OK;
}

template<class Cursor>
int closeCursor(sqlite3_vtab_cursor *base)
{
    auto *cursor = static_cast<Cursor *>(base);
    sqlite3_value_free(cursor->argument);
    delete cursor;
    return SQLITE_OK;
}

// ---- PARAM(x): one row, column PARAM = x, whatever its type ----------------------------

constexpr char kParamSchema[] = "CREATE TABLE x(PARAM, ARGUMENTO HIDDEN)";

struct ParamCursor : sqlite3_vtab_cursor
{
    sqlite3_value *argument = nullptr;
    bool done = true;
};

int paramBestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    return bestIndexFor(info, 1, true);
}

int paramFilter(sqlite3_vtab_cursor *base, int, const char *, int argc, sqlite3_value **argv)
{
    auto *cursor = static_cast<ParamCursor *>(base);
    sqlite3_value_free(cursor->argument);
    cursor->argument = nullptr;
    if (argc > 0) {
        cursor->argument = sqlite3_value_dup(argv[0]);
        if (!cursor->argument)
            return SQLITE_NOMEM;
    }
    cursor->done = false;
    return SQLITE_OK;
}

int paramNext(sqlite3_vtab_cursor *base)
{
    static_cast<ParamCursor *>(base)->done = true;
    return SQLITE_OK;
}

int paramEof(sqlite3_vtab_cursor *base)
{
    return static_cast<ParamCursor *>(base)->done;
}

int paramColumn(sqlite3_vtab_cursor *base, sqlite3_context *ctx, int)
{
    auto *cursor = static_cast<ParamCursor *>(base);
    if (cursor->argument)
        sqlite3_result_value(ctx, cursor->argument);
    else
        sqlite3_result_null(ctx);
    return SQLITE_OK;
}

int paramRowid(sqlite3_vtab_cursor *, sqlite_int64 *rowid)
{
    *rowid = 1;
    return SQLITE_OK;
}

const sqlite3_module *paramModule()
{
    static const sqlite3_module module = [] {
        sqlite3_module m = baseModule();
        m.xBestIndex = paramBestIndex;
        m.xOpen = openCursor<ParamCursor>;
        m.xClose = closeCursor<ParamCursor>;
        m.xFilter = paramFilter;
        m.xNext = paramNext;
        m.xEof = paramEof;
        m.xColumn = paramColumn;
        m.xRowid = paramRowid;
        return m;
    }();
    return &module;
}

// ---- SELKEYS(text): one row per key of a selection text, column KEY --------------------

constexpr char kSelKeysSchema[] = "CREATE TABLE x(\"KEY\", SELECAO HIDDEN)";

struct SelKeysCursor : sqlite3_vtab_cursor
{
    QStringList keys; // decoded once per scan, never per row
    qsizetype row = 0;
    sqlite3_value *argument = nullptr;
};

int selKeysBestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    return bestIndexFor(info, 25, false);
}

QString valueText(sqlite3_value *value)
{
    const void *text = sqlite3_value_text16(value);
    if (!text)
        return QString();
    const int bytes = sqlite3_value_bytes16(value);
    return QString(static_cast<const QChar *>(text), bytes / int(sizeof(QChar)));
}

int selKeysFilter(sqlite3_vtab_cursor *base, int, const char *, int argc, sqlite3_value **argv)
{
    auto *cursor = static_cast<SelKeysCursor *>(base);
    cursor->keys.clear();
    cursor->row = 0;
    sqlite3_value_free(cursor->argument);
    cursor->argument = nullptr;
    if (argc == 0 || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return SQLITE_OK; // no selection: no rows
    cursor->argument = sqlite3_value_dup(argv[0]);
    if (!cursor->argument)
        return SQLITE_NOMEM;
    // Nothing may be thrown through SQLite's C frames.
    try {
        cursor->keys = SelectionText::decode(valueText(argv[0]));
    } catch (const Exception &e) {
        setTableError(cursor->pVtab, e.message());
        return SQLITE_ERROR;
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    } catch (...) {
        setTableError(cursor->pVtab, QStringLiteral("Falha inesperada ao ler o texto de seleção."));
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int selKeysNext(sqlite3_vtab_cursor *base)
{
    ++static_cast<SelKeysCursor *>(base)->row;
    return SQLITE_OK;
}

int selKeysEof(sqlite3_vtab_cursor *base)
{
    auto *cursor = static_cast<SelKeysCursor *>(base);
    return cursor->row >= cursor->keys.size();
}

int selKeysColumn(sqlite3_vtab_cursor *base, sqlite3_context *ctx, int column)
{
    auto *cursor = static_cast<SelKeysCursor *>(base);
    if (column == kResultColumn) {
        const QString &key = cursor->keys.at(cursor->row);
        sqlite3_result_text16(ctx, key.utf16(), int(key.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    } else if (cursor->argument) {
        sqlite3_result_value(ctx, cursor->argument);
    } else {
        sqlite3_result_null(ctx);
    }
    return SQLITE_OK;
}

int selKeysRowid(sqlite3_vtab_cursor *base, sqlite_int64 *rowid)
{
    *rowid = static_cast<SelKeysCursor *>(base)->row + 1;
    return SQLITE_OK;
}

const sqlite3_module *selKeysModule()
{
    static const sqlite3_module module = [] {
        sqlite3_module m = baseModule();
        m.xBestIndex = selKeysBestIndex;
        m.xOpen = openCursor<SelKeysCursor>;
        m.xClose = closeCursor<SelKeysCursor>;
        m.xFilter = selKeysFilter;
        m.xNext = selKeysNext;
        m.xEof = selKeysEof;
        m.xColumn = selKeysColumn;
        m.xRowid = selKeysRowid;
        return m;
    }();
    return &module;
}

// ---- NVLSTR(a, b): b where a is null, else a -------------------------------------------

void nvlStr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

// ---- DIASEGUINTE(d): the start of the day after d --------------------------------------

// The end, left out, of a period of whole days that ends on d, so that a period reads as
// DTINICIO >= first AND DTINICIO < DIASEGUINTE(last), a range the index serves. Starts are
// 'YYYY-MM-DD HH:MM:SS' texts, so the day after is the text 'YYYY-MM-DD'; the calendar's last
// day gets '9999-12-32', which still sorts after all of its times. Null when d is no date.
void diaSeguinte(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QDate day = text ? QDate::fromString(QString::fromUtf8(text).left(10), Qt::ISODate) : QDate();
    if (!day.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    static const QDate lastDay(9999, 12, 31);
    const QByteArray next = day >= lastDay ? QByteArrayLiteral("9999-12-32")
                                           : day.addDays(1).toString(Qt::ISODate).toLatin1();
    sqlite3_result_text(ctx, next.constData(), int(next.size()), SQLITE_TRANSIENT);
}

// ---- registration ----------------------------------------------------------------------

void check(int rc, sqlite3 *handle, const char *what, const QSqlDatabase &db)
{
    if (rc == SQLITE_OK)
        return;
    qCWarning(lcDb) << "registering" << what << "on" << db.connectionName() << "failed:" << sqlite3_errmsg(handle);
    throw Exception(QStringLiteral("Não foi possível preparar a conexão \"%1\" com o banco de dados "
                                   "(função %2: %3). Verifique se a biblioteca SQLite do sistema está "
                                   "instalada e atualizada.")
                        .arg(db.connectionName(), QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(handle))));
}

} // namespace

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

void registerSqliteFunctions(QSqlDatabase &db)
{
    sqlite3 *handle = sqliteHandle(db);
    if (!handle)
        throw Exception(QStringLiteral("A conexão \"%1\" não é uma conexão SQLite aberta; as funções do "
                                       "sistema não podem ser registradas nela. Abra a conexão antes.")
                            .arg(db.connectionName()));
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    check(sqlite3_create_function_v2(handle, "NVLSTR", 2, flags, nullptr, nvlStr, nullptr, nullptr, nullptr),
          handle, "NVLSTR", db);
    check(sqlite3_create_function_v2(handle, "DIASEGUINTE", 1, flags, nullptr, diaSeguinte, nullptr, nullptr, nullptr),
          handle, "DIASEGUINTE", db);
    check(sqlite3_create_module_v2(handle, "PARAM", paramModule(), const_cast<char *>(kParamSchema), nullptr),
          handle, "PARAM", db);
    check(sqlite3_create_module_v2(handle, "SELKEYS", selKeysModule(), const_cast<char *>(kSelKeysSchema), nullptr),
          handle, "SELKEYS", db);
}

} // namespace kdr
