#include "reports/reportoutput.h"

#include "core/exception.h"
#include "reports/reportcancelled.h"
#include "reports/reportformat.h"
#include "reports/reportlayout.h"
#include "reports/reportlog.h"
#include "reports/reportrunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

namespace kdr {

namespace {

constexpr qsizetype kCsvFlushChars = 64 * 1024;

QPageLayout::Orientation pageOrientation(const ReportDefinition &def)
{
    return def.orientation() == ReportDefinition::Orientation::Landscape ? QPageLayout::Landscape
                                                                         : QPageLayout::Portrait;
}

[[noreturn]] void failFile(const QString &kind, const QString &path, const QString &reason)
{
    qCWarning(lcReports) << "writing" << kind << path << "failed:" << reason;
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1 %2: %3. Verifique se a "
                                   "pasta existe, se há espaço em disco e permissão de escrita, "
                                   "e se o arquivo não está aberto em outro programa.")
                        .arg(kind, QDir::toNativeSeparators(path), reason));
}

void openForWriting(QSaveFile &file, const QString &kind)
{
    if (!file.open(QIODevice::WriteOnly))
        failFile(kind, file.fileName(), file.errorString());
}

void commit(QSaveFile &file, const QString &kind)
{
    if (!file.commit())
        failFile(kind, file.fileName(), file.errorString());
}

void flushCsv(QSaveFile &file, QString &buffer)
{
    const QByteArray bytes = buffer.toUtf8();
    if (file.write(bytes) != bytes.size())
        failFile(QStringLiteral("CSV"), file.fileName(), file.errorString());
    buffer.clear();
}

// Pages a layout onto a device that is already being painted; newPage moves the device on.
void paintPages(const ReportLayout &layout, QPainter &painter, const QRectF &target,
                const std::function<bool()> &newPage, const ReportOutput::PageProgress &progress)
{
    const int count = layout.pageCount();
    for (int page = 0; page < count; ++page) {
        if (page > 0 && !newPage())
            throw Exception(QStringLiteral("Não foi possível iniciar a página %1 do relatório. "
                                           "Verifique o destino da impressão e repita.")
                                .arg(page + 1));
        layout.paintPage(painter, page, target);
        if (progress && !progress(page + 1, count))
            throw ReportCancelled();
    }
}

} // namespace

void ReportOutput::writeCsv(const ReportDefinition &def, const ReportData &data, const QString &path)
{
    ReportRunner::checkFields(def, data);
    const QList<ReportColumn> &columns = def.columns();
    QVector<int> indexes;
    for (const ReportColumn &column : columns)
        indexes.append(data.columnIndex(column.field));

    QSaveFile file(path);
    openForWriting(file, QStringLiteral("CSV"));
    QString buffer;
    buffer.reserve(kCsvFlushChars + 4096);
    for (int i = 0; i < columns.size(); ++i) {
        if (i > 0)
            buffer += u',';
        buffer += ReportFormat::csvField(columns[i].label);
    }
    buffer += QLatin1String("\r\n");
    for (const QVariantList &row : data.rows) {
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                buffer += u',';
            buffer += ReportFormat::csvField(ReportFormat::csv(row.at(indexes[i]), columns[i]));
        }
        buffer += QLatin1String("\r\n");
        if (buffer.size() >= kCsvFlushChars)
            flushCsv(file, buffer);
    }
    flushCsv(file, buffer);
    commit(file, QStringLiteral("CSV"));
    qCInfo(lcReports) << "report" << def.code() << "written as CSV:" << data.rows.size() << "rows";
}

void ReportOutput::writePdf(const ReportDefinition &def, const ReportData &data,
                            const QList<QPair<QString, QString>> &filters, const QString &path,
                            const PageProgress &progress)
{
    QElapsedTimer timer;
    timer.start();
    const ReportLayout layout(def, data, filters, ReportLayout::a4Millimetres(def.orientation()));
    QSaveFile file(path);
    openForWriting(file, QStringLiteral("PDF"));
    {
        QPdfWriter writer(&file);
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), pageOrientation(def),
                                         QMarginsF(0, 0, 0, 0)));
        writer.setTitle(def.title());
        writer.setCreator(QStringLiteral("kdr"));
        QPainter painter;
        if (!painter.begin(&writer))
            failFile(QStringLiteral("PDF"), path, QStringLiteral("o gerador de PDF não iniciou"));
        const QRectF target(0, 0, writer.width(), writer.height());
        try {
            paintPages(layout, painter, target, [&writer] { return writer.newPage(); }, progress);
        } catch (...) {
            painter.end();
            file.cancelWriting();
            throw;
        }
        painter.end();
    }
    commit(file, QStringLiteral("PDF"));
    qCInfo(lcReports) << "report" << def.code() << "written as PDF:" << layout.pageCount()
                      << "pages in" << timer.elapsed() << "ms";
}

void ReportOutput::print(const ReportDefinition &def, const ReportData &data,
                         const QList<QPair<QString, QString>> &filters, QPrinter *printer,
                         const PageProgress &progress)
{
    if (!printer)
        throw Exception(QStringLiteral("Nenhuma impressora foi escolhida. Escolha uma impressora e repita."));
    printer->setFullPage(true);
    printer->setPageOrientation(pageOrientation(def));
    printer->setDocName(def.title());
    const QSizeF paper = printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
    const ReportLayout layout(def, data, filters, paper);
    QPainter painter;
    if (!painter.begin(printer)) {
        throw Exception(QStringLiteral("Não foi possível iniciar a impressão do relatório %1. "
                                       "Verifique se a impressora está ligada e disponível e repita.")
                            .arg(def.code()));
    }
    const QRectF target(0, 0, printer->width(), printer->height());
    try {
        paintPages(layout, painter, target, [printer] { return printer->newPage(); }, progress);
    } catch (...) {
        printer->abort();
        painter.end();
        throw;
    }
    painter.end();
    qCInfo(lcReports) << "report" << def.code() << "printed:" << layout.pageCount() << "pages";
}

} // namespace kdr
