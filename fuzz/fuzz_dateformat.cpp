// Short date formats and date text: the first line is the format, the rest the text typed in
// a date box. A format is taken or refused with a reason; a taken one reads back every date
// it writes, and completing a typed date never contradicts reading it.
#include "fuzzsupport.h"

#include "core/dateformat.h"

namespace {

const QDate kToday(2026, 12, 18);

// What the format writes of date is read as date, up to the century of a two-digit year.
void checkWritten(const kdr::DateFormat &format, bool shortYear, const QDate &date)
{
    const QString text = format.toText(date);
    if (text.isEmpty())
        kdr::fuzz::broken("a valid format wrote nothing for a date it read");
    const QDate back = format.read(text, kToday);
    const bool same = shortYear ? back.isValid() && back.day() == date.day() && back.month() == date.month()
                                      && (back.year() - date.year()) % 100 == 0
                                : back == date;
    if (!same)
        kdr::fuzz::broken("a written date was not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kdr::fuzz::startApplication(kdr::fuzz::App::Core);
    const QString input = QString::fromUtf8(kdr::fuzz::bytes(data, size));
    const qsizetype newline = input.indexOf(QLatin1Char('\n'));
    const QString pattern = newline < 0 ? input : input.left(newline);
    const QString text = newline < 0 ? QString() : input.mid(newline + 1);

    const kdr::DateFormat format(pattern);
    if (!format.isValid()) {
        if (format.error().isEmpty())
            kdr::fuzz::broken("a refused format gave no reason");
        if (format.read(text, kToday).isValid() || !format.toText(kToday).isEmpty())
            kdr::fuzz::broken("a refused format read or wrote a date");
        return 0;
    }
    const bool shortYear = !pattern.contains(QLatin1String("yyyy"));
    checkWritten(format, shortYear, kToday);
    const QDate read = format.read(text, kToday);
    const QDate completed = format.complete(text, kToday);
    if (read.isValid() && completed != read)
        kdr::fuzz::broken("completing a whole date changed it");
    if (completed.isValid())
        checkWritten(format, shortYear, completed);
    return 0;
}
