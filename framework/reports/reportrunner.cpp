#include "reports/reportrunner.h"

#include "core/exception.h"
#include "reports/reportcancelled.h"
#include "reports/reportlog.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kdr {

namespace {

const QVariant *findValue(const QList<QPair<QString, QVariant>> &params, const QString &name)
{
    for (const auto &param : params) {
        if (param.first.compare(name, Qt::CaseInsensitive) == 0)
            return &param.second;
    }
    return nullptr;
}

[[noreturn]] void failQuery(const ReportDefinition &def, const QSqlQuery &query, const char *step)
{
    const QString dbMessage = query.lastError().text().trimmed();
    qCWarning(lcReports) << "report" << def.code() << step << "failed:" << dbMessage;
    throw Exception(QStringLiteral("Não foi possível executar o relatório %1: %2. Verifique se a "
                                   "conexão com o banco de dados está ativa, se os filtros "
                                   "informados são válidos e se o texto SQL do relatório (%3) "
                                   "serve para este banco.")
                        .arg(def.code(), dbMessage.isEmpty() ? QStringLiteral("erro desconhecido")
                                                            : dbMessage,
                             def.filePath()));
}

void bindParameters(QSqlQuery &query, const ReportDefinition &def, const QString &sql,
                    const QList<QPair<QString, QVariant>> &params)
{
    for (const QString &name : ReportDefinition::parameterNames(sql)) {
        const QVariant *value = findValue(params, name);
        if (!value) {
            throw Exception(QStringLiteral("O relatório %1 usa o parâmetro :%2, que não recebeu "
                                           "valor. Verifique os filtros da tela que chama o "
                                           "relatório.")
                                .arg(def.code(), name));
        }
        query.bindValue(QLatin1Char(':') + name, *value);
    }
}

ReportData fetchRows(QSqlQuery &query, const ReportDefinition &def,
                     const ReportRunner::Progress &progress)
{
    ReportData data;
    const QSqlRecord record = query.record();
    const int columnCount = record.count();
    for (int i = 0; i < columnCount; ++i)
        data.columnNames.append(record.fieldName(i));
    ReportRunner::checkFields(def, data);

    qint64 count = 0;
    while (query.next()) {
        QVariantList row;
        row.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i)
            row.append(query.value(i));
        data.rows.append(std::move(row));
        ++count;
        if (progress && count % ReportRunner::ProgressInterval == 0 && !progress(count))
            throw ReportCancelled();
    }
    if (query.lastError().isValid())
        failQuery(def, query, "fetch");
    if (progress && !progress(count))
        throw ReportCancelled();
    return data;
}

} // namespace

ReportData ReportRunner::run(QSqlDatabase db, const ReportDefinition &def,
                             const QList<QPair<QString, QVariant>> &params,
                             const Progress &progress)
{
    if (!db.isOpen()) {
        throw Exception(QStringLiteral("Não foi possível executar o relatório %1: a conexão com o "
                                       "banco de dados não está aberta. Conecte-se novamente e "
                                       "repita.")
                            .arg(def.code()));
    }
    QElapsedTimer timer;
    timer.start();
    const QString sql = def.sqlFor(db.driverName());
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Reports show and sum numbers; engines that would hand NUMERIC over as text give doubles.
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!query.prepare(sql))
        failQuery(def, query, "prepare");
    bindParameters(query, def, sql, params);
    if (!query.exec())
        failQuery(def, query, "exec");
    ReportData data = fetchRows(query, def, progress);
    qCInfo(lcReports) << "report" << def.code() << "read" << data.rows.size() << "rows in"
                      << timer.elapsed() << "ms";
    return data;
}

void ReportRunner::checkFields(const ReportDefinition &def, const ReportData &data)
{
    for (const QString &field : def.fieldsUsed()) {
        if (data.columnIndex(field) < 0) {
            throw Exception(QStringLiteral("O relatório %1 mostra o campo %2, que a consulta não "
                                           "retorna. Inclua %2 no SELECT do arquivo %3 ou retire-o "
                                           "do layout.")
                                .arg(def.code(), field, def.filePath()));
        }
    }
}

} // namespace kdr
