/*
 * Turns the error object of a server answer into one sentence for the user, in the language of the
 * application. forError() picks the text by the numeric code, and for some codes by the reason in
 * the error's data, where the limits and waiting times it quotes are found too. Codes or
 * certificate reasons it does not know end in a general text that shows the code. forFailure()
 * does the same for a failure object that has its reason at the top level, and returns an empty
 * string when it has no text for it.
 */
#include "net/servermessages.h"

#include "net/rpcprotocol.h"

#include <QCoreApplication>
#include <QLocale>

namespace kdr::ServerMessages {

namespace {

// Fixes the translation context, so it must match the one in the translation files. Placeholders
// are filled by the callers after translation, since the lookup needs the literal text.
QString tr(const char *text)
{
    return QCoreApplication::translate("kdr::ServerMessages", text);
}

// The desktop's own certificate, as the server judged it at open.
QString certificateRefusal(const QString &reason)
{
    // The reasons are the fixed words listed beside CertificateRefused in the protocol header,
    // compared exactly and with case.
    if (reason == QLatin1String("revoked"))
        return tr("O certificado deste computador foi revogado: o servidor de aplicação "
                  "recusou a conexão. Peça ao administrador do site um certificado novo "
                  "para este computador.");
    if (reason == QLatin1String("expired"))
        return tr("O certificado deste computador venceu: o servidor de aplicação recusou a "
                  "conexão. Peça ao administrador do site um certificado novo para este "
                  "computador.");
    if (reason == QLatin1String("not-yet-valid"))
        return tr("O certificado deste computador ainda não vale: o servidor de aplicação "
                  "recusou a conexão. Confira o relógio deste computador.");
    if (reason == QLatin1String("foreign-ca"))
        return tr("O certificado deste computador não foi emitido pela autoridade "
                  "certificadora do site: o servidor de aplicação recusou a conexão. Peça ao "
                  "administrador do site um certificado para este computador.");
    if (reason == QLatin1String("missing"))
        return tr("O servidor de aplicação só atende computadores com certificado do site, e "
                  "este não tem um. Informe server/certificateFile e server/keyFile nas "
                  "configurações.");
    // An empty string tells forError() to use its general text.
    return {};
}

} // namespace

QString forError(const QJsonObject &error, const QString &address, const QString &method, const QString &object)
{
    // Every lookup tolerates a missing part: no code gives 0, which ends in the default case, and
    // no data gives an empty reason, which matches none of the special texts.
    const int code = error.value(QLatin1String("code")).toInt();
    const QJsonObject data = error.value(QLatin1String("data")).toObject();
    const QString reason = data.value(QLatin1String("reason")).toString();
    const QLocale locale;
    // Writes a number from the data with the grouping of the user's locale: 1048576 shows as
    // 1.048.576 in Brazilian Portuguese. A missing or non-numeric entry shows as 0.
    const auto figure = [&](const char *key) { return locale.toString(qint64(data.value(QLatin1String(key)).toDouble())); };
    switch (code) {
    case Rpc::ParseError:
        // The arguments go in a single arg() call, which replaces all markers in one pass, so a
        // percent sign inside an address or method name is not taken for a marker.
        return tr("O servidor de aplicação em %1 não conseguiu ler o pedido %2. Verifique se o servidor é da mesma "
                  "versão do sistema.")
            .arg(address, method);
    case Rpc::InvalidRequest:
        // Only this reason comes with a limit to show; any other invalid request gets the text
        // about a malformed one.
        if (reason == QLatin1String(reasonTooLarge))
            return tr("O pedido %2 é grande demais para o servidor de aplicação em %1: o limite é de %3 bytes. "
                      "Escolha menos itens e tente de novo, ou peça ao administrador que aumente o limite do "
                      "servidor.")
                .arg(address, method, figure("limit"));
        return tr("O servidor de aplicação em %1 recusou o pedido %2 como malformado. Verifique se o servidor é da "
                  "mesma versão do sistema.")
            .arg(address, method);
    case Rpc::MethodNotFound:
        return tr("O servidor de aplicação em %1 não oferece %2. Verifique se o servidor é da mesma versão do "
                  "sistema.")
            .arg(address, method);
    case Rpc::InvalidParams:
        return tr("O servidor de aplicação em %1 recusou os valores de %2. Confira os filtros (as datas vão de "
                  "01/01/0001 a 31/12/9999) e tente de novo; se a recusa continuar, verifique se o servidor é da "
                  "mesma versão do sistema.")
            .arg(address, method);
    case Rpc::InternalError:
        return tr("O servidor de aplicação em %1 falhou ao executar %2. Tente de novo; se persistir, peça ao "
                  "administrador que consulte o registro do servidor.")
            .arg(address, method);
    case Rpc::UnknownServer:
        // Names the object instead of the method: the method would just be the open request, while
        // the object is what the server lacks.
        return tr("O servidor de aplicação em %1 não tem o objeto %2, que esta tela usa. Verifique se o servidor é "
                  "da mesma versão do sistema.")
            .arg(address, object);
    case Rpc::NotOpen:
        return tr("O servidor de aplicação em %1 recusou %2 porque a conexão não estava aberta. Feche a tela e "
                  "abra-a de novo.")
            .arg(address, method);
    case Rpc::AccessDenied:
        if (reason == QLatin1String(reasonNoKey))
            return tr("O servidor de aplicação em %1 exige uma chave de acesso, que não foi enviada. Informe "
                      "accessKey ou accessKeyFile no grupo [server] das configurações do sistema.")
                .arg(address);
        // Tested apart from a plain wrong key because the user has to wait here: retryAfter gives
        // the seconds shown.
        if (reason == QLatin1String(reasonTooManyKeys))
            return tr("O servidor de aplicação em %1 recusou a conexão: vieram chaves de acesso erradas demais "
                      "deste computador. Tente de novo em %2 s; se a recusa continuar, confira a chave "
                      "(accessKey ou accessKeyFile) nas configurações do sistema.")
                .arg(address, figure("retryAfter"));
        // Reached with any other reason, or none, so a new reason from the server would read as an
        // incorrect key until it gets its own branch above.
        return tr("Chave de acesso incorreta: o servidor de aplicação em %1 recusou a conexão. Confira a chave "
                  "(accessKey ou accessKeyFile) nas configurações do sistema.")
            .arg(address);
    case Rpc::Overloaded:
        // This limit counts the connections of this computer, so closing screens helps; the text
        // after it covers every other overload and only asks to try later.
        if (reason == QLatin1String(reasonConnections))
            return tr("O servidor de aplicação em %1 já tem %2 conexões abertas deste computador, o limite. Feche "
                      "as telas que não usa e tente de novo.")
                .arg(address, figure("limit"));
        return tr("O servidor de aplicação em %1 está ocupado demais e interrompeu %2. Tente de novo em "
                  "instantes.")
            .arg(address, method);
    // A known reason returns its own text, which names neither address nor method. An unknown one
    // falls through on purpose, and the user sees the general refusal with code -32006.
    case Rpc::CertificateRefused:
        if (const QString text = certificateRefusal(reason); !text.isEmpty())
            return text;
        [[fallthrough]];
    default:
        return tr("O servidor de aplicação em %1 recusou %2 (código %3).").arg(address, method).arg(code);
    }
}

// Here the reason sits directly in the object, not under "data" as in forError(). The caller has
// to handle the empty string that any other reason gives.
QString forFailure(const QJsonObject &failure)
{
    if (failure.value(QLatin1String("reason")).toString() == QLatin1String(reasonSelection))
        return tr("O servidor de aplicação não conseguiu ler a seleção enviada. Marque os itens de novo e repita "
                  "a consulta.");
    return {};
}

} // namespace kdr::ServerMessages
