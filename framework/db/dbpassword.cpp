#include "db/dbpassword.h"

#include "core/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kdr::DbPassword {
namespace {

QString fromEnvironment(const QString &name)
{
    if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
        throw Exception(QStringLiteral("A variável de ambiente %1, indicada para a senha do banco de dados, não "
                                       "está definida. Defina-a antes de iniciar o programa ou corrija a chave "
                                       "passwordEnv nas configurações.")
                            .arg(name));
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString fromFile(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.isFile())
        throw Exception(QStringLiteral("O arquivo de senha do banco de dados \"%1\" não existe. Corrija a chave "
                                       "passwordFile nas configurações.")
                            .arg(shown));
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (info.permissions() & others)
        throw Exception(QStringLiteral("O arquivo de senha do banco de dados \"%1\" pode ser lido por outros "
                                       "usuários e por isso não foi usado. Deixe-o legível só pelo dono "
                                       "(chmod 600 \"%1\") e tente de novo.")
                            .arg(shown));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler o arquivo de senha do banco de dados \"%1\": %2. "
                                       "Verifique se ele pertence ao usuário que executa o programa.")
                            .arg(shown, file.errorString()));
    // The first line is the password; an editor's final line break is not part of it.
    QString text = QString::fromUtf8(file.readAll());
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        text.truncate(end);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

} // namespace

QString read(const DbSettings &settings)
{
    if (!settings.passwordEnv.trimmed().isEmpty())
        return fromEnvironment(settings.passwordEnv.trimmed());
    if (!settings.passwordFile.trimmed().isEmpty())
        return fromFile(settings.passwordFile.trimmed());
    return QString();
}

} // namespace kdr::DbPassword
