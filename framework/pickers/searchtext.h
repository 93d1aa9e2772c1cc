#pragma once

#include <QString>

namespace kdr {

// Type-to-filter matching: what the user types is found ignoring case and accents, so
// "sao" finds "São Paulo" and "ACAO" finds "ação".
namespace SearchText {

// The form both sides are compared in: accents stripped, case folded.
QString fold(const QString &text);

// True when foldedNeedle (already folded) occurs in text. The folded text is built in a
// stack buffer, so matching a row allocates nothing.
bool contains(const QString &text, const QString &foldedNeedle);

} // namespace SearchText
} // namespace kdr
