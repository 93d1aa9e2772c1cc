/*
 * Switches the program's language by setting the default locale and replacing the installed
 * translators. install() drops both old translators before loading, so a catalogue that is not
 * found leaves its pointer null and the source texts showing. The language and the two translators
 * are globals shared by these functions, with no locking.
 */
#include "core/translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <dlfcn.h>

#include <memory>

namespace kdr::Translations {

namespace {

std::unique_ptr<QTranslator> g_qt;
std::unique_ptr<QTranslator> g_own;
QString g_language = QStringLiteral("pt_BR");

void drop(std::unique_ptr<QTranslator> &translator)
{
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
    translator.reset();
}

std::unique_ptr<QTranslator> loaded(const QLocale &locale, const QString &name, const QString &dir)
{
    auto translator = std::make_unique<QTranslator>();
    // On either failure the translator is destroyed here, so a non-null result is both loaded and
    // installed.
    if (!translator->load(locale, name, QStringLiteral("_"), dir) || !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

} // namespace

QLocale localeOf(const QString &language)
{
    if (language.trimmed().isEmpty() || language.compare(QLatin1String("pt"), Qt::CaseInsensitive) == 0)
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    return QLocale(language);
}

QString catalogueDir()
{
    Dl_info info{};
    // dladdr() names the binary that contains this function, which locates the library wherever it
    // was loaded from; the application's folder is the fallback.
    if (dladdr(reinterpret_cast<void *>(&catalogueDir), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QCoreApplication::applicationDirPath();
}

void install(const QString &language)
{
    drop(g_qt);
    drop(g_own);
    // Kept exactly as given, even when empty; localeOf() applies the Brazilian default to the
    // locale alone.
    g_language = language;
    const QLocale locale = localeOf(language);
    QLocale::setDefault(locale);
    // Qt's catalogue is named by the whole language ("qt_pt_BR"), falling back to its first part.
    g_qt = loaded(locale, QStringLiteral("qt"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // For Portuguese g_own stays null, so catalogueLoaded() is false although nothing failed.
    if (locale.language() != QLocale::Portuguese)
        g_own = loaded(locale, QStringLiteral("kdr"), catalogueDir());
}

QString language()
{
    return g_language;
}

bool catalogueLoaded()
{
    return g_own != nullptr;
}

} // namespace kdr::Translations
