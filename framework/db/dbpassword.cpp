/*
 * Finds the password of a server connection. read() prefers the environment variable, then the
 * file, and gives a null text when neither is named; the helpers get the name or path already
 * trimmed.
 */
#include "db/dbpassword.h"

#include "core/boundedfile.h"
#include "core/exception.h"
#include "core/privatefile.h"

namespace kdr::DbPassword {
namespace {

QString fromEnvironment(const QString &name)
{
    // A variable that is set but empty passes this check and gives an empty password.
    if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
        throw Exception(QStringLiteral("A variável de ambiente %1, indicada para a senha do banco de dados, não "
                                       "está definida. Defina-a antes de iniciar o programa ou corrija a chave "
                                       "passwordEnv nas configurações.")
                            .arg(name));
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString fromFile(const QString &path)
{
    const QString what = QStringLiteral("senha do banco de dados");
    requirePrivateFile(path, what);
    // The first line is the password; an editor's final line break is not part of it.
    QString text = QString::fromUtf8(readBoundedFile(path, 64 * 1024, what));
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        text.truncate(end);
    // A file with Windows line ends still holds a carriage return after the cut: "abc\r\n" becomes
    // "abc\r", then "abc". Other spaces stay, as they may belong to the password.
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
