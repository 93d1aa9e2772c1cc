#include "fuzzsupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kdr::fuzz {

namespace {

// Millions of runs would otherwise print millions of warnings and spend their time on it.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "qFatal: %s\n", message.toLocal8Bit().constData());
        std::abort();
    }
}

} // namespace

void startApplication(App kind)
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    // The fuzzer's own options must not reach Qt's argument parsing.
    static int argc = 1;
    static char name[] = "kdr-fuzz";
    static char *argv[] = {name, nullptr};
    if (kind == App::Widgets)
        new QApplication(argc, argv);
    else
        new QCoreApplication(argc, argv);
}

QString scratchDir()
{
    static const auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
        broken("no temporary folder");
    return dir->path();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        broken("cannot write the input file");
}

void broken(const char *what)
{
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

} // namespace kdr::fuzz
