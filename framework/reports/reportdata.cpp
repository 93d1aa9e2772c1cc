/*
 * Finds a result column by linear scan; with duplicate names the first wins.
 */
#include "reports/reportdata.h"

namespace kdr {

int ReportData::columnIndex(const QString &name) const
{
    for (int i = 0; i < columnNames.size(); ++i) {
        if (columnNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace kdr
