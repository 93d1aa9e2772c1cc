/*
 * Routes prompts to the installed handler, or else to the console, and supplies the answers a
 * handler inherits for optional calls it does not override.
 */
#include "vcl/interaction.h"

#include <cstdio>

namespace kdr {

namespace {
ConsoleInteraction g_console;
// Not reset when the object dies, so install(nullptr) must come before its destruction.
Interaction *g_current = nullptr;
} // namespace

Interaction::~Interaction() = default;

Interaction &Interaction::current()
{
    return g_current ? *g_current : g_console;
}

void Interaction::install(Interaction *interaction)
{
    g_current = interaction;
}

void Interaction::startProgress(QWidget *, const QString &)
{
}

bool Interaction::stepProgress(const QString &)
{
    // False would read as the user's cancel.
    return true;
}

void Interaction::stopProgress()
{
}

void Interaction::showDialog(QDialog &)
{
}

bool Interaction::choosePrinter(QPrinter &, QWidget *, const QString &)
{
    return false;
}

QString Interaction::chooseSaveFile(QWidget *, const QString &, const QString &, const QString &)
{
    return {};
}

QString Interaction::chooseOpenFile(QWidget *, const QString &, const QString &, const QString &)
{
    return {};
}

void Interaction::showSaved(QWidget *, const QString &)
{
}

void Interaction::showNotice(QWidget *, const QString &)
{
}

void ConsoleInteraction::showError(const QString &text)
{
    // The text is an argument, not the format, so a percent sign in it prints unchanged.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace kdr
