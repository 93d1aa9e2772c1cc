#include "reports/reportrunner.h"

#include "core/exception.h"
#include "db/dialect.h"
#include "reports/reportcancelled.h"
#include "reports/reportlog.h"

#include <QElapsedTimer>
#include <QHash>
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

// Report rows repeat their texts: the group fields from row to row, and columns such as the
// situation or the service among a few values. Sharing one string per distinct value
// instead of keeping a copy per row saves an allocation per value and much of the memory
// of a large report. A column that shows too many distinct values stops being looked up.
class TextSharer
{
public:
    explicit TextSharer(int columns) : m_columns(columns) {}

    void share(QVariant &value, int column)
    {
        if (value.typeId() != QMetaType::QString)
            return;
        const QString &text = *static_cast<const QString *>(value.constData());
        Column &c = m_columns[column];
        if (c.previous.typeId() == QMetaType::QString
            && text == *static_cast<const QString *>(c.previous.constData())) {
            value = c.previous;
            return;
        }
        if (c.lookup) {
            const auto found = c.seen.constFind(text);
            if (found != c.seen.cend()) {
                value = found.value();
            } else if (c.seen.size() < kMaxDistinct) {
                c.seen.insert(text, value);
            } else {
                c.lookup = false;
                c.seen.clear();
            }
        }
        c.previous = value;
    }

private:
    static constexpr qsizetype kMaxDistinct = 64;
    struct Column
    {
        QVariant previous;
        QHash<QString, QVariant> seen;
        bool lookup = true;
    };
    QVector<Column> m_columns;
};

ReportData fetchRows(QSqlQuery &query, const ReportDefinition &def,
                     const ReportRunner::Progress &progress)
{
    ReportData data;
    const QSqlRecord record = query.record();
    const int columnCount = record.count();
    for (int i = 0; i < columnCount; ++i)
        data.columnNames.append(record.fieldName(i));
    ReportRunner::checkFields(def, data);

    TextSharer sharer(columnCount);
    qint64 count = 0;
    while (query.next()) {
        QVariantList row;
        row.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i) {
            QVariant value = query.value(i);
            sharer.share(value, i);
            row.append(std::move(value));
        }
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
    const QString sql = def.sqlFor(Dialect::engineOf(db));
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
