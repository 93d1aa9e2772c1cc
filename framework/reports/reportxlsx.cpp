/*
 * Streams a report's rows into a spreadsheet as they arrive, holding none but the previous one,
 * and rereads the finished file before giving it its final name. write() builds a Workbook, and
 * Sink passes the feed's column names and rows on to it. begin() resolves fields to column indexes
 * and creates the sheets, row() writes one line and updates the running groups, and finish() adds
 * the last totals, closes the book, has PartCheck read it and commits it. Data rows and total
 * lines go to separate sheets, so both grow downwards at the same time.
 */
#include "reports/reportxlsx.h"

#include "core/exception.h"
#include "reports/reportfile.h"
#include "reports/reportformat.h"
#include "reports/reportlog.h"
#include "reports/reportrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>


namespace kdr::ReportXlsx {

namespace {

// Rows per data sheet, whatever the format allows (tests use it to spread a short report).
constexpr char kSheetRowsVariable[] = "KDR_REPORTS_XLSX_SHEET_ROWS";
// A spreadsheet cell holds at most this many characters.
constexpr int kMaxCellChars = 32767;
// Column widths follow the content, within reason.
constexpr double kMinWidth = 6;
// Caps the column's width, not its content: a longer text is still written whole, up to
// kMaxCellChars.
constexpr double kMaxWidth = 60;

QString reasonOf(lxw_error error)
{
    // errno is looked at first because it can tell a full disk, an exhausted quota or a file size
    // limit apart, where the library's own text may name just a general file error.
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
        return QCoreApplication::translate("kdr::ReportXlsx", "não há espaço no disco");
    return QString::fromUtf8(lxw_strerror(error));
}

// "dd/MM/yyyy" as a spreadsheet's number format ("dd/mm/yyyy").
QByteArray dateCode(const QString &dateFormat)
{
    // Lower case is enough because a spreadsheet tells months from minutes by position: mm next to
    // days is the month, while in the " hh:mm" that makeFormats appends it means minutes.
    return dateFormat.toLower().toUtf8();
}

// Two decimals give "#,##0.00" and none gives "#,##0", without a trailing point.
QByteArray numberCode(int decimals)
{
    return decimals > 0 ? QByteArray("#,##0.") + QByteArray(decimals, '0') : QByteArray("#,##0");
}

lxw_datetime cellDate(const ReportFormat::DateParts &p, bool withTime)
{
    // Starts zeroed, so a date without time keeps midnight and is stored as a whole day even when
    // the value carried a time.
    lxw_datetime dt{};
    dt.year = p.year;
    dt.month = p.month;
    dt.day = p.day;
    if (withTime) {
        dt.hour = p.hour;
        dt.min = p.minute;
        dt.sec = p.second;
    }
    return dt;
}

// Characters a number takes as the spreadsheet shows it (with thousands separators).
int numberChars(double number, int decimals)
{
    // For -1234567.89 with 2 decimals: 7 digits, 2 separators, 3 for the point and decimals and 1
    // for the sign make 13. Magnitudes under 10 skip the logarithm, which has no finite value at
    // zero.
    const double magnitude = std::abs(number);
    const int digits = magnitude < 10 ? 1 : int(std::floor(std::log10(magnitude))) + 1;
    return digits + (digits - 1) / 3 + (decimals > 0 ? decimals + 1 : 0) + (number < 0 ? 1 : 0);
}

// The workbook writer does not look at what its temporary files answer: a full disk or a file
// size limit there leaves a part cut short inside a zip that is otherwise sound. So the
// finished file is read back: its directory must be whole, and every part must inflate to a
// document that ends by closing its root element. Empty when sound, else what is wrong.
class PartCheck
{
public:
    explicit PartCheck(const QString &path) : m_file(path) {}

    // Works from the end of the file backwards: the end record locates the directory, and the
    // directory locates each part. A file cut short has lost its end record, so it fails at the
    // first step.
    QString problem()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return m_file.errorString();
        const qint64 size = m_file.size();
        // 22 bytes is the end record without an archive comment. A comment after it would move the
        // record away from this position and make the file count as incomplete.
        if (size < 22 || !m_file.seek(size - 22))
            return QCoreApplication::translate("kdr::ReportXlsx", "o arquivo ficou incompleto");
        const QByteArray end = m_file.read(22);
        if (!end.startsWith("PK\x05\x06"))
            return QCoreApplication::translate("kdr::ReportXlsx", "o arquivo ficou incompleto");
        const int entries = le16(end, 10);
        const quint32 directorySize = le32(end, 12);
        const quint32 directoryOffset = le32(end, 16);
        // The sum is made in 64 bits, since two 32-bit values could wrap round and pass the
        // comparison.
        if (qint64(directoryOffset) + directorySize > size - 22 || !m_file.seek(directoryOffset))
            return QCoreApplication::translate("kdr::ReportXlsx", "o arquivo ficou incompleto");
        const QByteArray directory = m_file.read(directorySize);
        qsizetype at = 0;
        for (int i = 0; i < entries; ++i) {
            // The 46 fixed bytes of an entry must be there before its fields are read, because
            // le16 and le32 do not check the bounds themselves.
            if (at + 46 > directory.size() || !directory.mid(at, 4).startsWith("PK\x01\x02"))
                return QCoreApplication::translate("kdr::ReportXlsx", "o índice do arquivo ficou incompleto");
            const int method = le16(directory, at + 10);
            const quint32 compressed = le32(directory, at + 20);
            const int nameLength = le16(directory, at + 28);
            // Name, extra field and comment follow the fixed bytes, each of variable length. A
            // 15-character name with neither of the others puts the next entry 46 + 15 = 61 bytes
            // further on.
            const int skip = nameLength + le16(directory, at + 30) + le16(directory, at + 32);
            const quint32 offset = le32(directory, at + 42);
            const QString name = QString::fromUtf8(directory.mid(at + 46, nameLength));
            // The test for a closing root element makes sense just for XML documents, so entries
            // with other endings are passed over.
            if (name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"))) {
                if (!partIsWhole(offset, compressed, method))
                    return QCoreApplication::translate("kdr::ReportXlsx", "a parte %1 ficou incompleta").arg(name);
            }
            at += 46 + skip;
        }
        return {};
    }

private:
    static int le16(const QByteArray &b, qsizetype at)
    {
        // Going through quint8 keeps bytes above 127 from being sign-extended and spoiling the
        // bits of the other byte.
        return quint8(b[at]) | quint8(b[at + 1]) << 8;
    }
    static quint32 le32(const QByteArray &b, qsizetype at)
    {
        return quint32(le16(b, at)) | quint32(le16(b, at + 2)) << 16;
    }

    // The compressed size comes from the directory, since a local header may leave it at zero and
    // give it after the data instead.
    bool partIsWhole(quint32 offset, quint32 compressed, int method)
    {
        if (!m_file.seek(offset))
            return false;
        const QByteArray local = m_file.read(30);
        // The data starts after the local header's own name and extra field. Their lengths are
        // read here again because the extra field may differ in size from the one in the
        // directory.
        if (local.size() != 30 || !local.startsWith("PK\x03\x04") || !m_file.seek(offset + 30 + le16(local, 26) + le16(local, 28)))
            return false;
        // The first 512 and the last 256 bytes are enough to find the root's name and its closing
        // tag, so memory does not grow with the size of a sheet.
        QByteArray head, tail;
        const auto take = [&](const char *data, qsizetype n) {
            if (head.size() < 512)
                head.append(data, std::min<qsizetype>(n, 512 - head.size()));
            tail.append(data, n);
            if (tail.size() > 256)
                tail.remove(0, tail.size() - 256);
        };
        // Method 0 is stored and 8 is deflated. With any other method nothing is taken, head stays
        // empty and closesItsRoot answers false.
        if (method == 0) {
            for (quint32 left = compressed; left > 0;) {
                const QByteArray chunk = m_file.read(std::min<quint32>(left, 1 << 16));
                if (chunk.isEmpty())
                    return false;
                take(chunk.constData(), chunk.size());
                left -= quint32(chunk.size());
            }
        } else if (method == 8 && !inflated(compressed, take)) {
            return false;
        }
        return closesItsRoot(head, tail);
    }

    template<typename Take>
    bool inflated(quint32 compressed, const Take &take)
    {
        z_stream z{};
        // Negative window bits ask for raw deflate data, as a zip holds it; a positive value would
        // make zlib expect its own header and refuse the part.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return false;
        std::vector<char> out(1 << 17);
        int status = Z_OK;
        for (quint32 left = compressed; status == Z_OK && left > 0;) {
            QByteArray chunk = m_file.read(std::min<quint32>(left, 1 << 16));
            if (chunk.isEmpty())
                break;
            left -= quint32(chunk.size());
            z.next_in = reinterpret_cast<Bytef *>(chunk.data());
            z.avail_in = uInt(chunk.size());
            // One chunk of input can inflate to far more than the output buffer holds, so the same
            // chunk is offered again until it is used up.
            while (z.avail_in > 0 && status == Z_OK) {
                z.next_out = reinterpret_cast<Bytef *>(out.data());
                z.avail_out = uInt(out.size());
                status = inflate(&z, Z_NO_FLUSH);
                take(out.data(), qsizetype(out.size() - z.avail_out));
            }
        }
        inflateEnd(&z);
        // Input that runs out early leaves the status at Z_OK, so reaching the end of the stream
        // is what shows that the part was not cut.
        return status == Z_STREAM_END;
    }

    // "<?xml ...?><root ...>...</root>", the end perhaps followed by white space.
    static bool closesItsRoot(const QByteArray &head, QByteArray tail)
    {
        // Skips the XML declaration and other processing instructions. After "<?xml ...?>" the
        // next tag, say "<worksheet xmlns=...>", gives the root "worksheet", and the tail must
        // then end in "</worksheet>".
        qsizetype start = head.indexOf('<');
        while (start >= 0 && start + 1 < head.size() && head[start + 1] == '?')
            start = head.indexOf('<', start + 1);
        if (start < 0)
            return false;
        qsizetype nameEnd = start + 1;
        while (nameEnd < head.size() && !std::isspace(uchar(head[nameEnd])) && head[nameEnd] != '>' && head[nameEnd] != '/')
            ++nameEnd;
        const QByteArray root = head.mid(start + 1, nameEnd - start - 1);
        return !root.isEmpty() && tail.trimmed().endsWith("</" + root + ">");
    }

    QFile m_file;
};

// One running group: what its total line says and what it has summed so far.
struct OpenGroup
{
    // Made when the group opens, from its first row; the grand total gets its own in finish().
    QString footer;
    std::vector<double> sums;
    qint64 count = 0;
};

// Call begin() once, then row() for each row, then finish() once. The definition is held by
// reference and must outlive the object.
class Workbook
{
public:
    Workbook(const ReportDefinition &def, const QList<QPair<QString, QString>> &filters, const QString &path,
             const QString &dateFormat, const QDateTime &generatedAt)
        : m_def(def), m_filters(ReportFormat::printedFilters(def, filters)), m_path(path),
          m_generatedAt(generatedAt), m_columns(def.flatColumns()),
          m_file(path, QStringLiteral("XLSX"))
    {
        // The variable can lower the limit but not raise it: 5 gives sheets of 5 rows, while
        // unset, zero, negative or unreadable values leave kRowsPerSheet.
        const int perSheet = qEnvironmentVariableIntValue(kSheetRowsVariable);
        m_rowsPerSheet = perSheet > 0 ? std::min(perSheet, kRowsPerSheet) : kRowsPerSheet;
        // Kept in a member so that the pointer handed over as tmpdir stays valid after the
        // constructor returns.
        m_tempDir = QFile::encodeName(QDir::tempPath());
        lxw_workbook_options options{};
        // In this mode the library keeps just the current row of a sheet in memory and puts
        // earlier ones in a temporary file. Cells must therefore be written in ascending row order
        // within each sheet; a write to an earlier row is lost.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tempDir.data();
        m_book = workbook_new_opt(QFile::encodeName(m_file.temporaryPath()).constData(), &options);
        if (!m_book)
            m_file.fail(QCoreApplication::translate("kdr::ReportXlsx", "o gerador de planilhas não iniciou"));
        makeFormats(dateFormat);
    }

    ~Workbook()
    {
        // A run that failed or was cancelled writes nothing: its sheets' temporary files go,
        // and so does the temporary name.
        if (m_book)
            lxw_workbook_free(m_book);
    }

    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    void begin(const QStringList &columnNames)
    {
        m_names.columnNames = columnNames;
        // Comes before the lookups, so that a field the layout uses but the result lacks ends the
        // run here instead of becoming index -1 and failing at the first row.
        ReportRunner::checkFields(m_def, m_names);
        for (const ReportColumn &column : m_columns)
            m_index.push_back(m_names.columnIndex(column.field));
        for (const ReportGroup &group : m_def.groups()) {
            std::vector<int> indexes;
            for (const QString &field : group.fields)
                indexes.push_back(m_names.columnIndex(field));
            m_groupIndex.push_back(indexes);
        }
        for (const QString &total : m_def.totals())
            m_totalIndex.push_back(m_names.columnIndex(total));
        m_width.assign(m_columns.size(), 0);
        // With low above high at the start, the first number sets both, and a column that never
        // got a number is still recognised by low > high in finishDataSheet.
        m_low.assign(m_columns.size(), std::numeric_limits<double>::max());
        m_high.assign(m_columns.size(), std::numeric_limits<double>::lowest());
        m_open.resize(m_def.groups().size());
        m_grand.sums.assign(m_totalIndex.size(), 0.0);
        newDataSheet();
        // Created right after the first data sheet, so it is the second tab, and any further data
        // sheets come after it.
        m_summary = workbook_add_worksheet(m_book, QCoreApplication::translate("kdr::ReportXlsx", "Filtros e totais").toUtf8().constData());
        writeSummaryHead();
    }

    void row(const QVariantList &values)
    {
        // Must come first: it compares with m_previous and takes m_rows == 0 as the sign of the
        // first row, and both are updated at the end of this method. It also has to close the old
        // groups before this row is added to the totals.
        closeAndOpenGroups(values);
        // Row 0 is the head, so data fills rows 1 to m_rowsPerSheet. With a limit of 3, the fourth
        // row finds m_sheetRow at 4 and starts a new sheet.
        if (m_sheetRow > m_rowsPerSheet)
            newDataSheet();
        for (int c = 0; c < int(m_columns.size()); ++c)
            cell(m_sheetRow, c, values.at(m_index[c]));
        ++m_sheetRow;
        addToTotals(values);
        m_previous = values;
        ++m_rows;
    }

    void finish()
    {
        // The last groups have no following row to close them. They go before the grand total so
        // that it stays the bottom line.
        closeGroups(0);
        // A report without rows gets no grand total line, though the heading of the totals is
        // already there.
        if (m_rows > 0 && (!m_totalIndex.empty() || m_def.showsCount())) {
            m_grand.footer = QCoreApplication::translate("kdr::ReportLayout", "Total geral");
            totalLine(m_grand, true);
        }
        finishDataSheet();
        finishSummary();
        const lxw_error error = workbook_close(m_book);
        // workbook_close frees the book even when it reports an error, so the pointer is cleared
        // before fail; otherwise the destructor would free it a second time.
        m_book = nullptr;
        if (error != LXW_NO_ERROR)
            m_file.fail(reasonOf(error));
        // A close without error does not settle it, so the file is read back while it still has
        // its temporary name. The message names the temporary folder too, because the rows pass
        // through it and it may be on another disk.
        const QString problem = PartCheck(m_file.temporaryPath()).problem();
        if (!problem.isEmpty())
            m_file.fail(QCoreApplication::translate("kdr::ReportXlsx", "%1; verifique se há espaço em disco também na pasta temporária %2")
                             .arg(problem, QDir::toNativeSeparators(QDir::tempPath())));
        m_file.commit();
        // The sheets were freed with the book; m_sheets now holds stale pointers, and nothing but
        // their number may be used.
        qCInfo(lcReports) << "report" << m_def.code() << "written as XLSX:" << m_rows << "rows in"
                          << m_sheets.size() << (m_sheets.size() == 1 ? "data sheet" : "data sheets");
    }

private:
    void makeFormats(const QString &dateFormat)
    {
        m_head = workbook_add_format(m_book);
        format_set_bold(m_head);
        format_set_bg_color(m_head, 0xE2E2E2);
        format_set_bottom(m_head, LXW_BORDER_THIN);
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_title = workbook_add_format(m_book);
        format_set_bold(m_title);
        format_set_font_size(m_title, 13);
        const QByteArray date = dateCode(dateFormat);
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, date.constData());
        m_dateTime = workbook_add_format(m_book);
        format_set_num_format(m_dateTime, (date + " hh:mm").constData());
        // The position in both lists is the number of decimals, so a column's decimals must lie
        // between 0 and 6.
        for (int decimals = 0; decimals <= 6; ++decimals) {
            lxw_format *plain = workbook_add_format(m_book);
            format_set_num_format(plain, numberCode(decimals).constData());
            m_number.push_back(plain);
            lxw_format *bold = workbook_add_format(m_book);
            format_set_num_format(bold, numberCode(decimals).constData());
            format_set_bold(bold);
            m_boldNumber.push_back(bold);
        }
    }

    void text(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const QString &text, lxw_format *format = nullptr)
    {
        // The library refuses a string over the limit and would leave the cell empty, so the text
        // is cut instead. The length is counted in UTF-16 units, before the conversion to UTF-8.
        const QByteArray utf8 = (text.size() > kMaxCellChars ? text.left(kMaxCellChars) : text).toUtf8();
        worksheet_write_string(sheet, row, col, utf8.constData(), format);
    }

    // A value in its column's type: dates as dates, numbers as numbers, anything else as text
    // (codes keep their zeros, and no text ever runs as a formula).
    void cell(int row, int c, const QVariant &value)
    {
        // A null stays an empty cell, not a zero or an empty text, and has no effect on the
        // column's width.
        if (value.isNull())
            return;
        const ReportColumn &column = m_columns[c];
        switch (column.format) {
        case ReportColumn::Format::Number: {
            double d = 0;
            // A value that is not a number, such as "n/d", leaves the switch and is written as
            // text below, so nothing is dropped because of its column's format. Dates that cannot
            // be read go the same way.
            if (ReportFormat::toNumber(value, &d)) {
                worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(c), d, m_number[column.decimals]);
                // Just the extremes are kept; the characters they take are worked out once, when
                // the sheet is finished.
                m_low[c] = std::min(m_low[c], d);
                m_high[c] = std::max(m_high[c], d);
                return;
            }
            break;
        }
        case ReportColumn::Format::Date:
        case ReportColumn::Format::DateTime: {
            ReportFormat::DateParts parts;
            if (ReportFormat::toDateParts(value, &parts)) {
                const bool withTime = column.format == ReportColumn::Format::DateTime;
                lxw_datetime dt = cellDate(parts, withTime);
                worksheet_write_datetime(m_sheet, lxw_row_t(row), lxw_col_t(c), &dt, withTime ? m_dateTime : m_date);
                // 10 characters for a date such as 31/12/2024, and 6 more for " hh:mm".
                m_width[c] = std::max(m_width[c], withTime ? 16 : 10);
                return;
            }
            break;
        }
        case ReportColumn::Format::Text:
            break;
        }
        // Values with a wording of their own are shown by it; one missing from that list appears
        // as it came.
        const QString shown = column.shownValues.isEmpty() ? value.toString()
                                                           : column.shownValues.value(value.toString(), value.toString());
        m_width[c] = std::max(m_width[c], int(shown.size()));
        text(m_sheet, lxw_row_t(row), lxw_col_t(c), shown);
    }

    void newDataSheet()
    {
        // Sets the filter and widths of the sheet before this one. On the first call m_sheet is
        // still null and nothing happens.
        finishDataSheet();
        // The size is read before the new sheet is added, so the second one is number 2; the first
        // has no number.
        const QByteArray name = (m_sheets.empty() ? QCoreApplication::translate("kdr::ReportXlsx", "Dados") : QCoreApplication::translate("kdr::ReportXlsx", "Dados (%1)").arg(m_sheets.size() + 1)).toUtf8();
        m_sheet = workbook_add_worksheet(m_book, name.constData());
        if (!m_sheet)
            m_file.fail(QCoreApplication::translate("kdr::ReportXlsx", "a planilha de dados não pôde ser criada"));
        m_sheets.push_back(m_sheet);
        for (int c = 0; c < int(m_columns.size()); ++c)
            text(m_sheet, 0, lxw_col_t(c), m_columns[c].label, m_head);
        worksheet_freeze_panes(m_sheet, 1, 0);
        // Printed from the spreadsheet: A4 as the report, the head row on every page, the
        // columns fitted to the page's width.
        worksheet_set_paper(m_sheet, 9);
        if (m_def.orientation() == ReportDefinition::Orientation::Landscape)
            worksheet_set_landscape(m_sheet);
        worksheet_repeat_rows(m_sheet, 0, 0);
        // One page wide; a height of 0 lets the sheet run to as many pages as its rows need.
        worksheet_fit_to_pages(m_sheet, 1, 0);
        m_sheetRow = 1;
    }

    // The filter over the head row and the widths are known once the sheet's rows are in.
    void finishDataSheet()
    {
        if (!m_sheet || m_columns.isEmpty())
            return;
        const lxw_col_t last = lxw_col_t(m_columns.size() - 1);
        // m_sheetRow is the next free row, so the last one filled is one less. A sheet without
        // rows still gets a range down to row 1, under the head.
        worksheet_autofilter(m_sheet, 0, 0, lxw_row_t(std::max(m_sheetRow - 1, 1)), last);
        for (int c = 0; c < int(m_columns.size()); ++c) {
            // The widths and number extremes are not reset between sheets, so a later sheet is at
            // least as wide as the values of the earlier ones require.
            int chars = std::max(m_width[c], int(m_columns[c].label.size()) + 3); // room for the filter's button
            // Both ends are measured because the smallest number can be the widest: with 2
            // decimals -1,000.00 takes 9 characters and 999.00 takes 6.
            if (m_low[c] <= m_high[c])
                chars = std::max({chars, numberChars(m_low[c], m_columns[c].decimals),
                                  numberChars(m_high[c], m_columns[c].decimals)});
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), std::clamp(chars + 1.5, kMinWidth, kMaxWidth),
                                 nullptr);
        }
        m_sheet = nullptr;
    }

    void writeSummaryHead()
    {
        text(m_summary, 0, 0, QStringLiteral("%1 (%2)").arg(m_def.title(), m_def.code()), m_title);
        text(m_summary, 1, 0, QCoreApplication::translate("kdr::ReportXlsx", "Emitido em"), m_bold);
        const QDate d = m_generatedAt.date();
        const QTime t = m_generatedAt.time();
        lxw_datetime at{d.year(), d.month(), d.day(), t.hour(), t.minute(), double(t.second())};
        worksheet_write_datetime(m_summary, 1, 1, &at, m_dateTime);
        // Leaves row 2 blank between the heading and what follows; the filters, when there are
        // any, are followed by a blank row as well.
        m_summaryRow = 3;
        if (!m_filters.isEmpty()) {
            text(m_summary, lxw_row_t(m_summaryRow++), 0, QCoreApplication::translate("kdr::ReportXlsx", "Filtros"), m_head);
            for (const auto &[label, value] : std::as_const(m_filters)) {
                text(m_summary, lxw_row_t(m_summaryRow), 0, label, m_bold);
                filterValue(lxw_row_t(m_summaryRow), value);
                m_summaryWidth = std::max(m_summaryWidth, int(label.size()));
                ++m_summaryRow;
            }
            ++m_summaryRow;
        }
        // Reads m_totalIndex, so begin() must have filled it before calling this.
        if (m_totalIndex.empty() && !m_def.showsCount())
            return;
        // The order of the columns here (label, count if shown, then the totals as defined) must
        // match the one in totalLine, or numbers land under the wrong heading.
        lxw_col_t col = 0;
        text(m_summary, lxw_row_t(m_summaryRow), col++, QCoreApplication::translate("kdr::ReportXlsx", "Totais"), m_head);
        if (m_def.showsCount())
            text(m_summary, lxw_row_t(m_summaryRow), col++, QCoreApplication::translate("kdr::ReportXlsx", "Registros"), m_head);
        for (const QString &total : m_def.totals())
            text(m_summary, lxw_row_t(m_summaryRow), col++, labelOf(total), m_head);
        ++m_summaryRow;
    }

    // A filter is worded as the page prints it, a date in the page's date format (the
    // host's): such a value goes in as a date, shown as the sheet's other dates.
    void filterValue(lxw_row_t row, const QString &value)
    {
        const DateFormat &format = ReportFormat::pageStyle().dates;
        const QDate date = format.read(value);
        // Goes in as a date just when formatting it again gives the very same text. A value that
        // is read as a date but written differently stays as the page words it.
        if (date.isValid() && format.toText(date) == value) {
            lxw_datetime day{date.year(), date.month(), date.day(), 0, 0, 0.0};
            worksheet_write_datetime(m_summary, row, 1, &day, m_date);
            return;
        }
        text(m_summary, row, 1, value);
    }

    QString labelOf(const QString &field) const
    {
        // Field names are compared ignoring case. A total whose field has no column is headed by
        // the field's name.
        for (const ReportColumn &column : m_def.columns())
            if (column.field.compare(field, Qt::CaseInsensitive) == 0)
                return column.label;
        return field;
    }

    // Serves totalLine both for the rounding and as the position in the list of number formats.
    int decimalsOf(const QString &field) const
    {
        for (const ReportColumn &column : m_def.columns())
            if (column.field.compare(field, Qt::CaseInsensitive) == 0)
                return column.decimals;
        return 0;
    }

    // bold: the final total, and the totals of groups that hold other groups.
    void totalLine(const OpenGroup &group, bool bold)
    {
        // Each line moves to the next row, so lines appear in the order in which groups close:
        // inner groups above the one that holds them.
        const lxw_row_t row = lxw_row_t(m_summaryRow++);
        lxw_col_t col = 0;
        text(m_summary, row, col++, group.footer, bold ? m_bold : nullptr);
        m_summaryWidth = std::max(m_summaryWidth, int(group.footer.size()));
        const bool grand = bold;
        if (m_def.showsCount())
            worksheet_write_number(m_summary, row, col++, double(group.count), grand ? m_boldNumber[0] : m_number[0]);
        for (int t = 0; t < int(group.sums.size()); ++t) {
            const int decimals = decimalsOf(m_def.totals().at(t));
            // Sums of decimals land a hair off; the sheet holds what the page prints.
            const double scale = std::pow(10.0, decimals);
            // For example, 0.1 + 0.2 sums to 0.30000000000000004; with 2 decimals it is scaled to
            // about 30, rounded to 30 and divided back to 0.3.
            worksheet_write_number(m_summary, row, col++, std::round(group.sums[t] * scale) / scale,
                                   grand ? m_boldNumber[decimals] : m_number[decimals]);
        }
    }

    void finishSummary()
    {
        worksheet_set_paper(m_summary, 9);
        worksheet_fit_to_pages(m_summary, 1, 0);
        worksheet_set_column(m_summary, 0, 0, std::clamp(m_summaryWidth + 2.0, 12.0, kMaxWidth), nullptr);
        // The filters' values and the totals share the second column.
        worksheet_set_column(m_summary, 1, lxw_col_t(1 + m_totalIndex.size()), 18, nullptr);
    }

    // Compares this level's own fields alone. The caller goes from the outermost level inwards and
    // stops at the first change, so the outer levels are known to be equal. It needs a previous
    // row.
    bool sameGroup(int level, const QVariantList &values) const
    {
        for (int index : m_groupIndex[level])
            if (m_previous.at(index) != values.at(index))
                return false;
        return true;
    }

    void closeAndOpenGroups(const QVariantList &values)
    {
        const int levels = int(m_groupIndex.size());
        // Starting at levels means that nothing changed: no group is closed or opened. With 2
        // levels, a change in the outer one gives 0 and restarts both, even if the inner field
        // kept its value; a change in the inner one gives 1 and restarts just that.
        int changed = levels;
        for (int level = 0; level < levels; ++level) {
            if (m_rows == 0 || !sameGroup(level, values)) {
                changed = level;
                break;
            }
        }
        closeGroups(changed);
        for (int level = changed; level < levels; ++level) {
            const QString header = ReportFormat::groupHeader(m_def, level, m_names, values);
            // The footer is worded now, from the group's first row, because when the group closes
            // the row at hand already belongs to the next one.
            m_open[level] = OpenGroup{ReportFormat::groupFooter(m_def, level, m_names, values, header),
                                      std::vector<double>(m_totalIndex.size(), 0.0), 0};
        }
        m_opened = levels;
    }

    void closeGroups(int fromLevel)
    {
        const bool lines = !m_totalIndex.empty() || m_def.showsCount();
        // Runs from the innermost open level outwards. Without totals or a count there are no
        // lines to write, but the levels are still marked closed.
        for (int level = m_opened - 1; level >= fromLevel; --level)
            if (lines)
                totalLine(m_open[level], level + 1 < int(m_groupIndex.size()));
        m_opened = std::min(m_opened, fromLevel);
    }

    void addToTotals(const QVariantList &values)
    {
        const auto addTo = [&](OpenGroup &group) {
            ++group.count;
            for (int t = 0; t < int(m_totalIndex.size()); ++t) {
                double d = 0;
                // A null or a text that is not a number adds nothing to the sum, yet its row is
                // still counted.
                if (ReportFormat::toNumber(values.at(m_totalIndex[t]), &d))
                    group.sums[t] += d;
            }
        };
        // The row is added to each open level directly, rather than passing inner sums outwards on
        // closing, so restarting an inner group leaves the outer sums alone.
        for (int level = 0; level < m_opened; ++level)
            addTo(m_open[level]);
        addTo(m_grand);
    }

    const ReportDefinition &m_def;
    const QList<QPair<QString, QString>> m_filters;
    const QString m_path;
    const QDateTime m_generatedAt;
    const QList<ReportColumn> m_columns;
    // Outlives the book: the destructor's body frees the workbook before the members go.
    ReportFile m_file; // its temporary file is what the workbook writes
    QByteArray m_tempDir;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;   // the data sheet being filled
    lxw_worksheet *m_summary = nullptr;
    std::vector<lxw_worksheet *> m_sheets;
    lxw_format *m_head = nullptr, *m_bold = nullptr, *m_title = nullptr, *m_date = nullptr, *m_dateTime = nullptr;
    std::vector<lxw_format *> m_number, m_boldNumber; // by decimals
    // Holds the column names without rows, for the field lookups and the wording of groups.
    ReportData m_names;
    std::vector<int> m_index;                   // result column of each sheet column
    std::vector<std::vector<int>> m_groupIndex; // result columns of each group level
    std::vector<int> m_totalIndex;              // result column of each total
    std::vector<int> m_width;                   // characters of the widest text or date
    std::vector<double> m_low, m_high;          // of each number column
    std::vector<OpenGroup> m_open;              // per level
    // Entries of m_open from this position on are closed and hold old values.
    int m_opened = 0;                           // levels open
    OpenGroup m_grand;
    // The last row written, kept as a copy because the caller's list is valid just during the
    // call.
    QVariantList m_previous;
    int m_rowsPerSheet = kRowsPerSheet;
    int m_sheetRow = 0;
    int m_summaryRow = 0;
    int m_summaryWidth = 0;
    qint64 m_rows = 0;
};

class Sink : public ReportRowSink
{
public:
    explicit Sink(Workbook &book) : m_book(book) {}
    void begin(const QStringList &columnNames) override
    {
        m_book.begin(columnNames);
        // Set after the call, so it stays false if begin() throws.
        m_begun = true;
    }
    void row(const QVariantList &values) override { m_book.row(values); }
    bool begun() const { return m_begun; }

private:
    Workbook &m_book;
    bool m_begun = false;
};

} // namespace

void write(const ReportDefinition &def, const ReportLayout::RowFeed &feed,
           const QList<QPair<QString, QString>> &filters, const QString &path, const QString &dateFormat,
           const QDateTime &generatedAt)
{
    Workbook book(def, filters, path, dateFormat, generatedAt);
    Sink sink(book);
    feed(sink);
    // A feed may end without announcing columns. finish() needs the summary sheet that begin()
    // creates, so begin() is called here with no names; checkFields then throws if the layout uses
    // a field.
    if (!sink.begun())
        book.begin({});
    book.finish();
}

} // namespace kdr::ReportXlsx
