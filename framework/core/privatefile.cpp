/*
 * Checks the type and permissions of a file that holds a secret, and reads a key from its first
 * line. readKeyFile() runs requirePrivateFile() before reading, so a refused file's content is
 * never loaded.
 */
#include "core/privatefile.h"

#include "core/boundedfile.h"
#include "core/exception.h"

#include <QFile>

#include <sys/stat.h>

namespace kdr {

void requirePrivateFile(const QString &path, const QString &what)
{
    struct stat info = {};
    // stat() follows symbolic links, so the type and mode tested below are those of the target.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw Exception(QStringLiteral("O arquivo %1 (%2) não existe ou não pode ser consultado. Verifique o caminho "
                                       "nas configurações.")
                            .arg(path, what));
    if (S_ISDIR(info.st_mode))
        throw Exception(QStringLiteral("%1 (%2) é uma pasta, não um arquivo. Informe nas configurações o caminho do "
                                       "arquivo.")
                            .arg(path, what));
    // Folders were reported above with their own message; this catches devices, pipes and sockets.
    if (!S_ISREG(info.st_mode))
        throw Exception(QStringLiteral("%1 (%2) não é um arquivo comum. Informe nas configurações o caminho de um "
                                       "arquivo.")
                            .arg(path, what));
    // Any permission bit for group or others refuses the file: 0640 leaves 040, while 0600 leaves
    // 0.
    if ((info.st_mode & 077) != 0)
        throw Exception(QStringLiteral("O arquivo %1 (%2) pode ser lido ou alterado por outros usuários e por isso "
                                       "não foi usado. Restrinja-o ao dono com: chmod 600 %1")
                            .arg(path, what));
}

QByteArray readKeyFile(const QString &path, const QString &what)
{
    requirePrivateFile(path, what);
    const QByteArray bytes = readBoundedFile(path, 64 * 1024, what);
    const qsizetype newline = bytes.indexOf('\n');
    const QByteArray key = (newline < 0 ? bytes : bytes.left(newline)).trimmed();
    // A blank first line fails as well, even when later lines hold text.
    if (key.isEmpty())
        throw Exception(QStringLiteral("O arquivo %1 (%2) está vazio. Escreva a chave na primeira linha.")
                            .arg(path, what));
    return key;
}

} // namespace kdr
