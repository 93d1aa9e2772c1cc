#include "core/boundedfile.h"

#include "core/exception.h"

#include <QFile>
#include <QFileInfo>

namespace kdr {

QByteArray readBoundedFile(const QString &path, qint64 limit, const QString &what)
{
    if (QFileInfo(path).isDir())
        throw Exception(QStringLiteral("%1 (%2) é uma pasta, não um arquivo. Informe o caminho do arquivo.")
                            .arg(path, what));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler %1 (%2): %3. Verifique o caminho e as permissões.")
                            .arg(path, what, file.errorString()));
    // One byte past the limit tells a file of exactly the limit from a larger one, also for
    // devices and pipes, whose size is not known in advance.
    QByteArray data;
    while (data.size() <= limit) {
        const QByteArray chunk = file.read(limit + 1 - data.size());
        if (chunk.isEmpty())
            break;
        data += chunk;
    }
    if (data.size() > limit)
        throw Exception(QStringLiteral("%1 (%2) passa de %3 KiB e não foi lido. Verifique se o caminho aponta para "
                                       "o arquivo certo.")
                            .arg(path, what)
                            .arg(limit / 1024));
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Não foi possível ler %1 (%2): %3. Verifique o caminho e as permissões.")
                            .arg(path, what, file.errorString()));
    return data;
}

} // namespace kdr
