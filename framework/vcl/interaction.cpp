#include "vcl/interaction.h"

#include <cstdio>

namespace kdr {

namespace {
ConsoleInteraction g_console;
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

void ConsoleInteraction::showError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace kdr
