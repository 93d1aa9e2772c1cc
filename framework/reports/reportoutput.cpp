#include "reports/reportoutput.h"

#include "core/exception.h"
#include "reports/reportcancelled.h"
#include "reports/reportformat.h"
#include "reports/reportlayout.h"
#include "reports/reportlog.h"
#include "reports/reportpdfjoin.h"
#include "reports/reportrunner.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kdr {

namespace {

constexpr qsizetype kCsvFlushChars = 64 * 1024;

// A long PDF is painted in pieces on several threads and the pieces joined: most of the time
// goes into the writer placing and compressing glyphs, which one thread cannot hurry.
constexpr int kMaxPdfThreads = 8;
constexpr int kMinPagesPerPdfPiece = 32;
constexpr int kMaxPdfPieces = 64;
// Pages per piece, whatever the report's length and the processor count (tests use it to
// make pieces of a few pages).
constexpr char kPdfPiecePagesVariable[] = "KDR_REPORTS_PDF_PIECE_PAGES";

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

QString writeFailure(const QSaveFile &file)
{
    // A short write sets no error of its own: the disk filled up.
    return file.error() == QFileDevice::NoError ? QStringLiteral("não há espaço no disco") : file.errorString();
}

void writeAll(QSaveFile &file, const QByteArray &bytes, const QString &kind)
{
    if (file.write(bytes) != bytes.size())
        failFile(kind, file.fileName(), writeFailure(file));
}

// QSaveFile renames the new file over the old one even when the last buffered bytes could
// not be written, and ignores a failed sync (where a full disk or a network share may only
// show itself): both are checked here first, so that on any failure the old file stays.
void commit(QSaveFile &file, const QString &kind)
{
    if (!file.flush())
        failFile(kind, file.fileName(), writeFailure(file));
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        failFile(kind, file.fileName(), QString::fromLocal8Bit(std::strerror(errno)));
#endif
    if (!file.commit())
        failFile(kind, file.fileName(), file.errorString());
}

void flushCsv(QSaveFile &file, QString &buffer)
{
    writeAll(file, buffer.toUtf8(), QStringLiteral("CSV"));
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

void setUpPdfWriter(QPdfWriter &writer, const ReportDefinition &def)
{
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), pageOrientation(def), QMarginsF(0, 0, 0, 0)));
    writer.setTitle(def.title());
    writer.setCreator(QStringLiteral("kdr"));
}

// The whole report through one writer, into memory and then into the file: the writer
// does not look at what its device answers, so every write to the file is made here.
void writePdfInOnePiece(const ReportDefinition &def, const ReportLayout &layout, QSaveFile &file,
                        const ReportOutput::PageProgress &progress)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        setUpPdfWriter(writer, def);
        QPainter painter;
        if (!painter.begin(&writer))
            failFile(QStringLiteral("PDF"), file.fileName(), QStringLiteral("o gerador de PDF não iniciou"));
        const QRectF target(0, 0, writer.width(), writer.height());
        try {
            paintPages(layout, painter, target, [&writer] { return writer.newPage(); }, progress);
        } catch (...) {
            painter.end();
            throw;
        }
        painter.end();
    }
    writeAll(file, bytes, QStringLiteral("PDF"));
}

struct PdfPiece
{
    int first = 0; // pages [first, last)
    int last = 0;
    QByteArray bytes;
    QString error;
};

QList<PdfPiece> planPdfPieces(int pageCount)
{
    int perPiece = qEnvironmentVariableIntValue(kPdfPiecePagesVariable);
    if (perPiece > 0) {
        perPiece = std::max(perPiece, (pageCount + kMaxPdfPieces - 1) / kMaxPdfPieces);
    } else {
        const int threads = std::min(QThread::idealThreadCount(), kMaxPdfThreads);
        if (threads < 2 || pageCount < 2 * kMinPagesPerPdfPiece)
            return {};
        perPiece = std::max(kMinPagesPerPdfPiece, (pageCount + threads - 1) / threads);
    }
    QList<PdfPiece> pieces;
    for (int first = 0; first < pageCount; first += perPiece)
        pieces.append({first, std::min(pageCount, first + perPiece), {}, {}});
    if (pieces.size() < 2)
        return {};
    return pieces;
}

// Paints pieces of a report on threads of their own, each with its own copy of the layout
// (and so its own fonts) and its own writer into memory. The calling thread hears of every
// page done and may stop them all; leaving the scope stops and waits for every thread.
class PdfPieceWriters
{
public:
    PdfPieceWriters(const ReportDefinition &def, const ReportLayout &layout, QList<PdfPiece> &pieces)
        : m_pieces(pieces)
    {
        for (PdfPiece &piece : m_pieces) {
            auto own = std::make_shared<ReportLayout>(layout);
            m_threads.emplace_back(QThread::create([this, &def, own, &piece] { paint(def, *own, piece); }));
        }
        for (const auto &thread : m_threads)
            thread->start();
    }

    ~PdfPieceWriters()
    {
        m_cancel = true;
        for (const auto &thread : m_threads)
            thread->wait();
    }

    PdfPieceWriters(const PdfPieceWriters &) = delete;
    PdfPieceWriters &operator=(const PdfPieceWriters &) = delete;

    // Reports pages on the calling thread as the pieces get done; false when progress
    // cancelled (the threads are then told to stop).
    bool follow(int pageCount, const ReportOutput::PageProgress &progress)
    {
        int reported = 0;
        for (;;) {
            QMutexLocker lock(&m_mutex);
            while (m_pagesDone == reported && m_finished < int(m_threads.size()))
                m_changed.wait(&m_mutex);
            const int done = m_pagesDone;
            const bool all = m_finished == int(m_threads.size());
            lock.unlock();
            for (; reported < done; ++reported) {
                if (progress && !progress(reported + 1, pageCount)) {
                    m_cancel = true;
                    return false;
                }
            }
            if (all)
                return true;
        }
    }

private:
    void paint(const ReportDefinition &def, const ReportLayout &layout, PdfPiece &piece)
    {
        try {
            QBuffer buffer(&piece.bytes);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            setUpPdfWriter(writer, def);
            QPainter painter;
            if (!painter.begin(&writer)) {
                piece.error = QStringLiteral("the PDF writer did not start");
            } else {
                const QRectF target(0, 0, writer.width(), writer.height());
                for (int page = piece.first; page < piece.last && !m_cancel; ++page) {
                    if (page > piece.first && !writer.newPage()) {
                        piece.error = QStringLiteral("page %1 did not start").arg(page + 1);
                        break;
                    }
                    layout.paintPage(painter, page, target);
                    pageDone();
                }
                painter.end();
            }
        } catch (const std::exception &e) {
            piece.error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            piece.error = QStringLiteral("painting failed");
        }
        QMutexLocker lock(&m_mutex);
        ++m_finished;
        m_changed.wakeAll();
    }

    void pageDone()
    {
        QMutexLocker lock(&m_mutex);
        ++m_pagesDone;
        m_changed.wakeAll();
    }

    QList<PdfPiece> &m_pieces;
    std::vector<std::unique_ptr<QThread>> m_threads;
    std::atomic_bool m_cancel = false;
    QMutex m_mutex;
    QWaitCondition m_changed;
    int m_pagesDone = 0;
    int m_finished = 0;
};

// The report painted in pieces at once and joined into the file. False, after logging why,
// when a piece failed or the pieces would not join: the caller then writes it in one piece.
bool writePdfInPieces(const ReportDefinition &def, const ReportLayout &layout, QList<PdfPiece> &pieces,
                      QSaveFile &file, const ReportOutput::PageProgress &progress)
{
    {
        PdfPieceWriters writers(def, layout, pieces);
        if (!writers.follow(layout.pageCount(), progress))
            throw ReportCancelled();
    }
    QList<QByteArray> parts;
    QList<int> pageCounts;
    for (PdfPiece &piece : pieces) {
        if (!piece.error.isEmpty()) {
            qCWarning(lcReports) << "report" << def.code() << "pages" << piece.first + 1 << "to" << piece.last
                                 << "failed:" << piece.error << "- writing the PDF in one piece";
            return false;
        }
        parts.append(std::exchange(piece.bytes, {}));
        pageCounts.append(piece.last - piece.first);
    }
    QByteArray joined;
    QString error;
    if (!ReportPdfJoin::join(parts, pageCounts, &joined, &error)) {
        qCWarning(lcReports) << "report" << def.code() << "PDF pieces did not join:" << error
                             << "- writing the PDF in one piece";
        return false;
    }
    parts.clear();
    writeAll(file, joined, QStringLiteral("PDF"));
    return true;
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
    QList<PdfPiece> pieces = planPdfPieces(layout.pageCount());
    try {
        if (!pieces.isEmpty() && !writePdfInPieces(def, layout, pieces, file, progress))
            pieces.clear();
        if (pieces.isEmpty())
            writePdfInOnePiece(def, layout, file, progress);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    commit(file, QStringLiteral("PDF"));
    qCInfo(lcReports).nospace() << "report " << def.code() << " written as PDF: " << layout.pageCount()
                                << " pages in " << std::max<qsizetype>(1, pieces.size()) << " piece(s), "
                                << timer.elapsed() << " ms";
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
