#pragma once

#include "core/export.h"

#include <QLocale>
#include <QString>

namespace kdr::Translations {

// Puts the program in the host's language (a setting such as "en_US", "pt_BR" or "fr"): the
// default locale, which the calendars and number boxes follow; Qt's own catalogue for its
// dialogs; and the framework's catalogue kdr_<lang>.qm, found beside the framework library.
// Portuguese is the source language, so it loads no catalogue of ours. A language without a
// catalogue keeps the Portuguese texts. Called again, it replaces what the last call loaded.
KDR_EXPORT void install(const QString &language);

// The folder where the framework's catalogues lie: the framework library's own.
KDR_EXPORT QString catalogueDir();

// The language the last install() was given; "pt_BR" before any. Report definitions pick their
// texts by it.
KDR_EXPORT QString language();

// Whether the framework's catalogue for language was found and loaded by the last install().
KDR_EXPORT bool catalogueLoaded();

// The locale a language setting names; Portuguese alone, or no language, means Brazil's.
KDR_EXPORT QLocale localeOf(const QString &language);

} // namespace kdr::Translations
