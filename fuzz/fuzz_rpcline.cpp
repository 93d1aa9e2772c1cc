// Request lines into the application server's dispatcher, as one connection sends them: each
// line of the input is one request, and the object opened by one stays open for the next.
// Every request gets exactly one answer line, a JSON object carrying "result" or "error".
#include "fuzzsupport.h"

#include "db/database.h"
#include "db/sqlitefile.h"
#include "rpcdispatcher.h"
#include "serverregistry.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString connectionName = QStringLiteral("fuzz.rpcline");

// A small demonstration database made once per process, so GetProgramacao reads real rows.
const kdr::RpcDispatcher &dispatcher()
{
    static kdr::ServerRegistry registry;
    static const kdr::RpcDispatcher instance = [] {
        const QString path = kdr::fuzz::scratchDir() + QStringLiteral("/rpcline.sqlite");
        kdr::DemoData::Options options;
        options.schedules = 300;
        options.today = QDate(2026, 12, 18);
        kdr::SqliteFile::create(path, options);
        kdr::DbSettings settings;
        settings.path = path;
        kdr::Database::open(settings, connectionName);
        kdr::addStandardObjects(registry, connectionName);
        // With an access key, so its check is fuzzed too; the seeds carry it.
        return kdr::RpcDispatcher(registry, QByteArrayLiteral("chave-de-teste"));
    }();
    return instance;
}

void checkAnswer(const kdr::RpcDispatcher::Reply &reply)
{
    if (!reply.line.endsWith('\n') || reply.line.count('\n') != 1)
        kdr::fuzz::broken("an answer is not exactly one line");
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        kdr::fuzz::broken("an answer is not a JSON object");
    const QJsonObject answer = doc.object();
    if (answer.contains(QStringLiteral("error")) == answer.contains(QStringLiteral("result")))
        kdr::fuzz::broken("an answer must carry either result or error");
    if ((reply.errorCode != 0) != answer.contains(QStringLiteral("error")))
        kdr::fuzz::broken("the reply's code disagrees with its line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kdr::fuzz::startApplication(kdr::fuzz::App::Core);
    const kdr::RpcDispatcher &server = dispatcher();
    kdr::ServerObject *opened = nullptr;
    for (QByteArray line : kdr::fuzz::bytes(data, size).split('\n')) {
        // As the connection hands lines over: without the '\r' before the newline, blank ones skipped.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const kdr::RpcDispatcher::Reply reply = server.handle(line, opened);
        checkAnswer(reply);
        if (reply.close)
            break;
    }
    return 0;
}
