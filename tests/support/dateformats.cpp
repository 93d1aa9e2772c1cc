/*
 * Builds the list by brute force: 4 separators, 8 mixes of day, month and year form, 6 orders
 * each, so 192 formats.
 */
#include "support/dateformats.h"

#include <algorithm>

namespace kdr::test {

QStringList acceptedDateFormats()
{
    QStringList result;
    for (const QChar separator : {u'/', u'.', u'-', u' '})
        for (const char *day : {"d", "dd"})
            for (const char *month : {"M", "MM"})
                for (const char *year : {"yy", "yyyy"}) {
                    QStringList fields{QString::fromLatin1(day), QString::fromLatin1(month),
                                       QString::fromLatin1(year)};
                    // next_permutation() stops after the highest order, so it has to start from
                    // the lowest to visit all six.
                    std::sort(fields.begin(), fields.end());
                    do
                        result << fields.join(separator);
                    while (std::next_permutation(fields.begin(), fields.end()));
                }
    return result;
}

} // namespace kdr::test
