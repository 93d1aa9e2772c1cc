#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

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
    // The parts are read from partFiles one at a time and the joined document written to
    // out as it goes; pageCounts[i] is the number of pages part i must hold. False, with
    // *error saying what did not match (for the log), when a part is not as expected; out
    // then holds the beginning of a document, to be thrown away. Whether out took every
    // write is for the caller to ask out.
    static bool join(const QStringList &partFiles, const QList<int> &pageCounts, QIODevice *out,
                     QString *error);
};

} // namespace kdr
