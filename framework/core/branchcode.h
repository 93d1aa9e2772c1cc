#pragma once

#include "core/export.h"

#include <QString>

namespace kdr {

// Brings a code to the stored form: blanks trimmed, capitals, left-padded with "0" to width.
// A code already as long as width or longer is returned trimmed and in capitals.
KDR_EXPORT QString PadCode(const QString &text, int width);

// The one rule for a branch code, wherever it comes from (the code box, the host's settings
// and command line, a filters file): one to four letters or digits, stored in the
// four-character form PadCode gives ("1" and "sp1" become "0001" and "0SP1").
namespace BranchCode {

inline constexpr int width = 4;

// The stored form, or a null string when the text is not one to four letters or digits
// once its blanks are trimmed.
KDR_EXPORT QString normalise(const QString &text);

} // namespace BranchCode
} // namespace kdr
