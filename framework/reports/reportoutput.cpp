#include "reports/reportoutput.h"

#include "core/exception.h"
#include "reports/reportcancelled.h"
#include "reports/reportfile.h"
#include "reports/reportformat.h"
#include "reports/reportlayout.h"
#include "reports/reportlog.h"
#include "reports/reportpdfjoin.h"
#include "reports/reportrunner.h"
#include "reports/reportxlsx.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

#include <QCoreApplication>

namespace kdr {

namespace {

constexpr qsizetype kCsvFlushChars = 64 * 1024;

// A long PDF is painted in pieces on several threads and the pieces joined: most of the time
// goes into the writer placing and compressing glyphs, which one thread cannot hurry.
constexpr int kMaxPdfThreads = 8;
constexpr int kMinPagesPerPdfPiece = 32;
// The pages a thread paints into one file. The threads hold at most this many pages each
// waiting to be painted, which bounds the memory of a long report; and each piece repeats
// the fonts, which bounds how small they should be.
constexpr int kMaxPagesPerPdfPiece = 256;
// Pages per piece, whatever the report's length and the processor count (tests use it to
// make pieces of a few pages).
constexpr char kPdfPiecePagesVariable[] = "KDR_REPORTS_PDF_PIECE_PAGES";

QPageLayout::Orientation pageOrientation(const ReportDefinition &def)
{
    return def.orientation() == ReportDefinition::Orientation::Landscape ? QPageLayout::Landscape
                                                                         : QPageLayout::Portrait;
}

void writeAll(ReportFile &file, const QByteArray &bytes)
{
    if (file.device().write(bytes) != bytes.size())
        file.fail(file.writeFailure());
}

void flushCsv(ReportFile &file, QString &buffer)
{
    writeAll(file, buffer.toUtf8());
    buffer.clear();
}

// A device over a file that remembers the first write that did not go through: the PDF
// writer does not look at what its device answers.
class CheckedDevice : public QIODevice
{
public:
    explicit CheckedDevice(QFileDevice *file) : m_file(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

    bool isSequential() const override { return true; }
    bool failed() const { return m_failed; }
    QString reason() const
    {
        // A short write sets no error of its own: the disk filled up.
        if (m_file->error() == QFileDevice::NoError || m_errno == ENOSPC || m_errno == EFBIG || m_errno == EDQUOT)
            return QCoreApplication::translate("kdr::ReportOutput", "não há espaço no disco");
        return m_file->errorString();
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        errno = 0;
        if (m_failed || m_file->write(data, length) != length) {
            if (!m_failed)
                m_errno = errno;
            m_failed = true;
            return -1;
        }
        return length;
    }

private:
    QFileDevice *m_file;
    bool m_failed = false;
    int m_errno = 0;
};

// The layout's rows, read again from the query or from memory.
using RowFeed = ReportLayout::RowFeed;

RowFeed feedOf(QSqlDatabase db, const ReportDefinition &def, const ReportOutput::Params &params,
               const ReportRunner::Progress &progress)
{
    return [db, &def, &params, &progress](ReportRowSink &sink) { ReportRunner::stream(db, def, params, sink, progress); };
}

// Pages a kept layout onto a device that is already being painted; newPage moves the device on.
void paintPages(const ReportLayout &layout, QPainter &painter, const QRectF &target,
                const std::function<bool()> &newPage, const ReportOutput::PageProgress &progress)
{
    const int count = layout.pageCount();
    for (int page = 0; page < count; ++page) {
        if (page > 0 && !newPage())
            throw Exception(QCoreApplication::translate("kdr::ReportOutput", "Não foi possível iniciar a página %1 do relatório. "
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

// A PDF writer painting onto a file as its pages come.
class PdfPageWriter
{
public:
    explicit PdfPageWriter(const ReportDefinition &def, QFileDevice *file) : m_device(file), m_writer(&m_device)
    {
        setUpPdfWriter(m_writer, def);
        m_started = m_painter.begin(&m_writer);
    }

    ~PdfPageWriter()
    {
        if (m_painter.isActive())
            m_painter.end();
    }

    bool started() const { return m_started; }

    // False when the page could not be started.
    bool paint(const ReportLayout &layout, const ReportLayout::Page &page)
    {
        if (m_pages > 0 && !m_writer.newPage())
            return false;
        layout.paintPage(m_painter, page, QRectF(0, 0, m_writer.width(), m_writer.height()));
        ++m_pages;
        return true;
    }

    // Writes the document's end; false when any write to the file failed.
    bool finish()
    {
        m_painter.end();
        return !m_device.failed();
    }

    const CheckedDevice &device() const { return m_device; }

private:
    CheckedDevice m_device;
    QPdfWriter m_writer;
    QPainter m_painter;
    bool m_started = false;
    int m_pages = 0;
};

// The whole report through one writer straight into the file, page by page as the rows come.
void writePdfInOnePiece(const ReportDefinition &def, const ReportLayout &layout, const RowFeed &feed,
                        ReportFile &file, const ReportOutput::PageProgress &progress)
{
    PdfPageWriter writer(def, &file.device());
    if (!writer.started())
        file.fail(QCoreApplication::translate("kdr::ReportOutput", "o gerador de PDF não iniciou"));
    const int count = layout.pageCount();
    layout.layOut(feed, [&](ReportLayout::Page &&page) {
        if (!writer.paint(layout, page))
            throw Exception(QCoreApplication::translate("kdr::ReportOutput", "Não foi possível iniciar a página %1 do relatório. "
                                           "Verifique o destino e repita.")
                                .arg(page.number + 1));
        if (writer.device().failed())
            file.fail(writer.device().reason());
        if (progress && !progress(page.number + 1, count))
            throw ReportCancelled();
    });
    if (!writer.finish())
        file.fail(writer.device().reason());
}

struct PdfPiece
{
    int first = 0; // pages [first, last)
    int last = 0;
    QString path;  // its own PDF, in a temporary folder
    QString error;
};

QList<PdfPiece> planPdfPieces(int pageCount, int threads)
{
    int perPiece = qEnvironmentVariableIntValue(kPdfPiecePagesVariable);
    if (perPiece <= 0) {
        if (threads < 2 || pageCount < 2 * kMinPagesPerPdfPiece)
            return {};
        perPiece = std::clamp((pageCount + threads - 1) / threads, kMinPagesPerPdfPiece, kMaxPagesPerPdfPiece);
    }
    QList<PdfPiece> pieces;
    for (int first = 0; first < pageCount; first += perPiece)
        pieces.append({first, std::min(pageCount, first + perPiece), {}, {}});
    if (pieces.size() < 2)
        return {};
    return pieces;
}

// Paints the pieces of a report on threads of their own, each with its own copy of the
// layout (and so its own fonts), each piece into its own file. Pages are handed over as the
// rows give them, piece i to thread i modulo the thread count; whoever hands them over waits
// while the threads hold more pages than they can paint at once, so memory stays bounded
// however long the report. Leaving the scope stops and waits for every thread.
class PdfPieceWriters
{
public:
    PdfPieceWriters(const ReportDefinition &def, const ReportLayout &layout, QList<PdfPiece> &pieces, int threads,
                    const ReportOutput::PageProgress &progress)
        : m_def(def), m_pieces(pieces), m_progress(progress), m_queues(threads)
    {
        m_perPiece = pieces.front().last - pieces.front().first;
        m_maxQueued = qsizetype(threads) * m_perPiece;
        for (int t = 0; t < threads; ++t) {
            auto own = std::make_shared<ReportLayout>(layout);
            m_threads.emplace_back(QThread::create([this, own, t] { work(*own, t); }));
        }
        for (const auto &thread : m_threads)
            thread->start();
    }

    ~PdfPieceWriters()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_cancel = true;
            m_changed.wakeAll();
        }
        for (const auto &thread : m_threads)
            thread->wait();
    }

    PdfPieceWriters(const PdfPieceWriters &) = delete;
    PdfPieceWriters &operator=(const PdfPieceWriters &) = delete;

    // On the calling thread: queues the page for its piece's thread, then reports pages done
    // while too many wait. Throws ReportCancelled when progress says stop.
    void add(ReportLayout::Page &&page)
    {
        // Painted pages die here, on the thread that made their values: freed on the
        // painting threads, every value would contend for the allocator of this one.
        std::vector<ReportLayout::Page> spent;
        QMutexLocker lock(&m_mutex);
        spent.swap(m_spent);
        const int piece = page.number / m_perPiece;
        m_queues[piece % m_queues.size()].push_back(std::move(page));
        ++m_queued;
        m_changed.wakeAll();
        while (m_queued > m_maxQueued) {
            m_changed.wait(&m_mutex);
            report(lock);
        }
    }

    // After the last page: waits for every piece, reporting the pages as they get done.
    void finish()
    {
        QMutexLocker lock(&m_mutex);
        m_end = true;
        m_changed.wakeAll();
        while (m_finished < int(m_threads.size())) {
            m_changed.wait(&m_mutex);
            report(lock);
        }
        report(lock);
    }

private:
    void report(QMutexLocker<QMutex> &lock)
    {
        const int done = m_pagesDone;
        if (!m_progress || done == m_reported)
            return;
        lock.unlock();
        for (; m_reported < done; ++m_reported) {
            if (!m_progress(m_reported + 1, m_pieces.back().last)) {
                lock.relock();
                m_cancel = true;
                m_changed.wakeAll();
                throw ReportCancelled();
            }
        }
        lock.relock();
    }

    void work(const ReportLayout &layout, int thread)
    {
        std::unique_ptr<QFile> file;
        std::unique_ptr<PdfPageWriter> writer;
        PdfPiece *piece = nullptr;
        for (;;) {
            ReportLayout::Page page;
            {
                QMutexLocker lock(&m_mutex);
                while (!m_cancel && m_queues[thread].empty() && !m_end)
                    m_changed.wait(&m_mutex);
                if (m_cancel || m_queues[thread].empty())
                    break;
                page = std::move(m_queues[thread].front());
                m_queues[thread].pop_front();
            }
            if (!piece || page.number >= piece->last) {
                writer.reset();
                piece = &m_pieces[page.number / m_perPiece];
                file = std::make_unique<QFile>(piece->path);
                if (!file->open(QIODevice::WriteOnly))
                    piece->error = file->errorString();
                else
                    writer = std::make_unique<PdfPageWriter>(m_def, file.get());
                if (writer && !writer->started())
                    piece->error = QStringLiteral("the PDF writer did not start");
            }
            if (piece->error.isEmpty()) {
                try {
                    if (!writer->paint(layout, page))
                        piece->error = QStringLiteral("page %1 did not start").arg(page.number + 1);
                } catch (const std::exception &e) {
                    piece->error = QString::fromLocal8Bit(e.what());
                } catch (...) {
                    piece->error = QStringLiteral("painting failed");
                }
            }
            if (page.number + 1 == piece->last && writer) {
                if (!writer->finish() && piece->error.isEmpty())
                    piece->error = writer->device().reason();
                writer.reset();
                if (!file->flush() && piece->error.isEmpty())
                    piece->error = file->errorString();
                file.reset();
            }
            QMutexLocker lock(&m_mutex);
            m_spent.push_back(std::move(page));
            --m_queued;
            ++m_pagesDone;
            m_changed.wakeAll();
        }
        writer.reset();
        QMutexLocker lock(&m_mutex);
        ++m_finished;
        m_changed.wakeAll();
    }

    const ReportDefinition &m_def;
    QList<PdfPiece> &m_pieces;
    const ReportOutput::PageProgress &m_progress;
    std::vector<std::unique_ptr<QThread>> m_threads;
    QMutex m_mutex;
    QWaitCondition m_changed;
    std::vector<std::deque<ReportLayout::Page>> m_queues; // per thread
    std::vector<ReportLayout::Page> m_spent;               // painted, for the caller's thread to free
    int m_perPiece = 1;
    qsizetype m_queued = 0;
    qsizetype m_maxQueued = 1;
    int m_pagesDone = 0;
    int m_reported = 0;
    int m_finished = 0;
    bool m_end = false;
    bool m_cancel = false;
};

// The report painted in pieces at once, each into a temporary file, and joined from disk
// into file. False, after logging why, when a piece failed or the pieces would not join:
// the caller then writes it in one piece.
bool writePdfInPieces(const ReportDefinition &def, const ReportLayout &layout, const RowFeed &feed,
                      QList<PdfPiece> &pieces, int threads, ReportFile &file,
                      const ReportOutput::PageProgress &progress)
{
    const ReportScratchFolder folder;
    if (!folder.isValid()) {
        qCWarning(lcReports) << "report" << def.code() << "has no temporary folder for its PDF pieces:"
                             << folder.errorString() << "- writing the PDF in one piece";
        return false;
    }
    for (int i = 0; i < pieces.size(); ++i)
        pieces[i].path = folder.filePath(QStringLiteral("piece-%1.pdf").arg(i));
    {
        PdfPieceWriters writers(def, layout, pieces, threads, progress);
        layout.layOut(feed, [&writers](ReportLayout::Page &&page) { writers.add(std::move(page)); });
        writers.finish();
    }
    QStringList paths;
    QList<int> pageCounts;
    for (const PdfPiece &piece : std::as_const(pieces)) {
        if (!piece.error.isEmpty()) {
            qCWarning(lcReports) << "report" << def.code() << "pages" << piece.first + 1 << "to" << piece.last
                                 << "failed:" << piece.error << "- writing the PDF in one piece";
            return false;
        }
        paths.append(piece.path);
        pageCounts.append(piece.last - piece.first);
    }
    CheckedDevice device(&file.device());
    QString error;
    const bool joined = ReportPdfJoin::join(paths, pageCounts, &device, &error);
    if (device.failed())
        file.fail(device.reason());
    if (!joined) {
        qCWarning(lcReports) << "report" << def.code() << "PDF pieces did not join:" << error
                             << "- writing the PDF in one piece";
        return false;
    }
    return true;
}

class CsvSink : public ReportRowSink
{
public:
    CsvSink(const ReportDefinition &def, const QString &path, const ReportFormat::CsvStyle &style)
        : m_def(def), m_columns(def.flatColumns()), m_style(style), m_file(path, QStringLiteral("CSV"))
    {
        m_buffer.reserve(kCsvFlushChars + 4096);
        if (m_style.byteOrderMark)
            m_buffer += QChar(0xFEFF);
    }

    void begin(const QStringList &columnNames) override
    {
        ReportData names;
        names.columnNames = columnNames;
        ReportRunner::checkFields(m_def, names);
        m_indexes.clear();
        for (int i = 0; i < m_columns.size(); ++i) {
            m_indexes.append(names.columnIndex(m_columns[i].field));
            ReportFormat::appendCsvHead(m_buffer, m_columns[i].label, i, m_style);
        }
        m_buffer += QLatin1String("\r\n");
    }

    void row(const QVariantList &values) override
    {
        for (int i = 0; i < m_columns.size(); ++i) {
            if (i > 0)
                m_buffer += m_style.separator;
            ReportFormat::appendCsvField(m_buffer, values.at(m_indexes[i]), m_columns[i], m_style);
        }
        m_buffer += QLatin1String("\r\n");
        ++m_rows;
        if (m_buffer.size() >= kCsvFlushChars)
            flushCsv(m_file, m_buffer);
    }

    void commit()
    {
        flushCsv(m_file, m_buffer);
        m_file.commit();
        qCInfo(lcReports) << "report" << m_def.code() << "written as CSV:" << m_rows << "rows"
                          << (m_style.isRfc4180() ? "(RFC 4180)" : "(spreadsheet)");
    }

private:
    const ReportDefinition &m_def;
    const QList<ReportColumn> m_columns;
    const ReportFormat::CsvStyle m_style;
    ReportFile m_file;
    QString m_buffer;
    QVector<int> m_indexes;
    qint64 m_rows = 0;
};

void writeCsvFrom(const ReportDefinition &def, const RowFeed &feed, const QString &path,
                  const ReportFormat::CsvStyle &style)
{
    CsvSink sink(def, path, style);
    feed(sink);
    sink.commit();
}

ReportFormat::CsvStyle &sessionCsvStyle()
{
    static ReportFormat::CsvStyle style;
    return style;
}

void writePdfFrom(const ReportDefinition &def, const RowFeed &feed, const QList<QPair<QString, QString>> &filters,
                  const QString &path, const ReportOutput::PageProgress &progress)
{
    QElapsedTimer timer;
    timer.start();
    // Before any reading: a file that may not be replaced is refused at once.
    ReportFile file(path, QStringLiteral("PDF"));
    const ReportLayout layout(def, feed, filters, ReportLayout::a4Millimetres(def.orientation()));
    const int threads = std::min(QThread::idealThreadCount(), kMaxPdfThreads);
    QList<PdfPiece> pieces = planPdfPieces(layout.pageCount(), std::max(threads, 2));
    if (!pieces.isEmpty()) {
        if (writePdfInPieces(def, layout, feed, pieces, std::max(threads, 2), file, progress)) {
            file.commit();
            qCInfo(lcReports).nospace() << "report " << def.code() << " written as PDF: " << layout.pageCount()
                                        << " pages in " << pieces.size() << " pieces, " << timer.elapsed() << " ms";
            return;
        }
        file.restart();
    }
    writePdfInOnePiece(def, layout, feed, file, progress);
    file.commit();
    qCInfo(lcReports).nospace() << "report " << def.code() << " written as PDF: " << layout.pageCount()
                                << " pages in one piece, " << timer.elapsed() << " ms";
}

} // namespace

ReportFormat::CsvStyle ReportOutput::csvStyle()
{
    return sessionCsvStyle();
}

void ReportOutput::setCsvStyle(const CsvStyle &style)
{
    sessionCsvStyle() = style;
}

void ReportOutput::writeCsv(const ReportDefinition &def, const ReportData &data, const QString &path,
                            const CsvStyle &style)
{
    ReportRunner::checkFields(def, data);
    writeCsvFrom(def, ReportLayout::feedOf(data), path, style);
}

void ReportOutput::writeCsv(QSqlDatabase db, const ReportDefinition &def, const Params &params,
                            const QString &path, const ReportRunner::Progress &rowProgress, const CsvStyle &style)
{
    writeCsvFrom(def, feedOf(db, def, params, rowProgress), path, style);
}

namespace {

// Spreadsheet dates in the order of the host's language, which the page style carries,
// whatever form the session's CSV takes.
QString xlsxDateFormat()
{
    return ReportFormat::spreadsheetDateFormat(ReportFormat::pageStyle().numbers.name());
}

} // namespace

void ReportOutput::writeXlsx(const ReportDefinition &def, const ReportData &data, const Filters &filters,
                             const QString &path)
{
    ReportRunner::checkFields(def, data);
    ReportXlsx::write(def, ReportLayout::feedOf(data), filters, path, xlsxDateFormat());
}

void ReportOutput::writeXlsx(QSqlDatabase db, const ReportDefinition &def, const Params &params,
                             const Filters &filters, const QString &path, const ReportRunner::Progress &rowProgress)
{
    ReportXlsx::write(def, feedOf(db, def, params, rowProgress), filters, path, xlsxDateFormat());
}

void ReportOutput::writePdf(const ReportDefinition &def, const ReportData &data,
                            const QList<QPair<QString, QString>> &filters, const QString &path,
                            const PageProgress &progress)
{
    writePdfFrom(def, ReportLayout::feedOf(data), filters, path, progress);
}

void ReportOutput::writePdf(QSqlDatabase db, const ReportDefinition &def, const Params &params,
                            const QList<QPair<QString, QString>> &filters, const QString &path,
                            const PageProgress &progress, const ReportRunner::Progress &rowProgress)
{
    writePdfFrom(def, feedOf(db, def, params, rowProgress), filters, path, progress);
}

void ReportOutput::print(const ReportDefinition &def, const ReportData &data,
                         const QList<QPair<QString, QString>> &filters, QPrinter *printer,
                         const PageProgress &progress)
{
    if (!printer)
        throw Exception(QCoreApplication::translate("kdr::ReportOutput", "Nenhuma impressora foi escolhida. Escolha uma impressora e repita."));
    printer->setFullPage(true);
    printer->setPageOrientation(pageOrientation(def));
    printer->setDocName(def.title());
    const QSizeF paper = printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
    const ReportLayout layout(def, data, filters, paper);
    QPainter painter;
    if (!painter.begin(printer)) {
        throw Exception(QCoreApplication::translate("kdr::ReportOutput", "Não foi possível iniciar a impressão do relatório %1. "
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
