#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kdr {

// Joins the PDFs our PDF writer made for consecutive page ranges of one report into one
// document: every part's objects renumbered after the ones before, each part's page tree
// hung under one new root in order, the first part's catalog and document information
// kept, and a new cross-reference table. It reads only what that writer produces (one
// classic cross-reference section, no object streams, no encryption) and refuses anything
// else, so the caller can paint the report in one piece instead.
class ReportPdfJoin
{
public:
    // pageCounts[i] is the number of pages parts[i] must hold. False, with *error saying
    // what did not match (for the log), when a part is not as expected.
    static bool join(const QList<QByteArray> &parts, const QList<int> &pageCounts, QByteArray *joined,
                     QString *error);
};

} // namespace kdr
