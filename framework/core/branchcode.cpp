#include "core/branchcode.h"

namespace kdr {

QString PadCode(const QString &text, int width)
{
    const QString code = text.trimmed().toUpper();
    return code.size() >= width ? code : code.rightJustified(width, QLatin1Char('0'));
}

QString BranchCode::normalise(const QString &text)
{
    const QString code = text.trimmed();
    if (code.isEmpty() || code.size() > width)
        return {};
    // What the code box's mask lets through: letters and digits of ASCII only.
    for (const QChar c : code) {
        if (c.unicode() >= 128 || !c.isLetterOrNumber())
            return {};
    }
    return PadCode(code, width);
}

} // namespace kdr
