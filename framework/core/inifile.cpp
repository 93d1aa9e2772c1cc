/*
 * Loads a whole settings file into two hashes and answers typed lookups from them. The constructor
 * reads the bytes, refuses binary or badly encoded content, and passes the text to parse(), which
 * stores every entry under "group/key" both raw and unquoted. The typed readers return the
 * fallback for an absent key and throw for a present one they cannot accept. paths() works from
 * the raw text, since the quotes that protect a comma are gone from the other hash.
 */
#include "core/inifile.h"

#include "core/boundedfile.h"
#include "core/exception.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace kdr {

namespace {

// Splits raw at the commas outside double quotes and removes the quotes of each part; false
// when a quote is left open.
bool split(const QString &raw, QStringList *parts)
{
    QString current;
    qsizetype kept = 0; // what was quoted keeps its blanks
    bool quoted = false;
    // Ends one part, trimming blanks at its end but never past kept: a quoted "a " followed by
    // another blank stays "a " with its inner blank. kept restarts at 0 for the next part.
    const auto finish = [&] {
        qsizetype end = current.size();
        while (end > kept && current.at(end - 1).isSpace())
            --end;
        parts->append(current.left(end));
        current.clear();
        kept = 0;
    };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // Inside quotes a backslash makes the next character literal, so an escaped quote does not
        // close the text.
        if (quoted && c == QLatin1Char('\\') && i + 1 < raw.size()) {
            current += raw.at(++i);
            kept = current.size();
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            kept = current.size();
        } else if (c == QLatin1Char(',') && !quoted) {
            // Blanks before a part's first character are skipped; later ones are added and left
            // for finish() to judge.
            finish();
        } else if (quoted || !c.isSpace() || !current.isEmpty()) {
            current += c;
            if (quoted)
                kept = current.size();
        }
    }
    // The last part has no comma after it. An empty raw text therefore still yields one empty
    // part.
    finish();
    return !quoted;
}

// The value of one raw text: quotes removed; the commas of an unquoted text are its own.
bool unquote(const QString &raw, QString *value)
{
    if (!raw.startsWith(QLatin1Char('"'))) {
        *value = raw;
        return true;
    }
    QStringList parts;
    // A text that opens with a quote must form a single part and end in a quote, so one cut off
    // before its closing quote fails.
    if (!split(raw, &parts) || parts.size() != 1 || !raw.endsWith(QLatin1Char('"')))
        return false;
    *value = parts.constFirst();
    return true;
}

// A ";" outside double quotes starts a comment that runs to the end of the line.
QString withoutComment(const QString &raw)
{
    bool quoted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == QLatin1Char('"') && (i == 0 || raw.at(i - 1) != QLatin1Char('\\')))
            quoted = !quoted;
        else if (raw.at(i) == QLatin1Char(';') && !quoted)
            return raw.left(i).trimmed();
    }
    return raw;
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path)
{
    const QByteArray bytes = readBoundedFile(path, maxBytes, QStringLiteral("arquivo de configuração"));
    // A zero byte is valid UTF-8, so the decoder below would not report it.
    if (bytes.contains('\0'))
        throw Exception(QStringLiteral("O arquivo de configuração %1 não é um arquivo de texto. Corrija o caminho ou "
                                       "escreva o arquivo de novo no formato INI.")
                            .arg(path));
    // Stateless makes a character cut off at the end of the bytes an error instead of a state kept
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw Exception(QStringLiteral("O arquivo de configuração %1 não está em UTF-8. Grave-o em UTF-8.").arg(path));
    parse(text);
}

void IniFile::parse(const QString &text)
{
    QString group;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // Trimming also removes the carriage return of files with Windows line endings.
        const QString line = lines.at(n).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const bool isGroup = line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() > 2;
        const QString key = eq > 0 ? line.left(eq).trimmed() : QString();
        QString value;
        const QString raw = eq > 0 ? withoutComment(line.mid(eq + 1).trimmed()) : QString();
        if (isGroup) {
            group = line.mid(1, line.size() - 2).trimmed();
            // Keys under [General] get the same names as keys written before any group.
            if (group == QLatin1String("General"))
                group.clear();
            continue;
        }
        // A damaged header such as "[db=1" would otherwise pass as a key named "[db".
        if (key.isEmpty() || key.startsWith(QLatin1Char('[')) || !unquote(raw, &value))
            throw Exception(QStringLiteral("O arquivo de configuração %1 tem na linha %2 algo que não é [grupo], "
                                           "chave=valor nem comentário (o arquivo pode estar cortado ou danificado). "
                                           "Corrija ou apague a linha.")
                                .arg(m_path)
                                .arg(n + 1));
        // "port=1" under [db] is stored as "db/port". A repeated key replaces the earlier one in
        // both hashes.
        const QString full = group.isEmpty() ? key : group + QLatin1Char('/') + key;
        m_raw.insert(full, raw);
        m_values.insert(full, value);
    }
}

QString IniFile::value(const QString &key, const QString &fallback) const
{
    return m_values.value(key, fallback);
}

QString IniFile::source(const QString &key) const
{
    return QStringLiteral("%1 (%2)").arg(m_path, key);
}

QString IniFile::text(const QString &key, const QString &fallback) const
{
    if (!contains(key))
        return fallback;
    const QString v = value(key).trimmed();
    // Quoted blanks count as empty too, because the value was trimmed after its quotes were
    // removed.
    if (v.isEmpty())
        throw Exception(QStringLiteral("Valor vazio em %1. Informe um valor ou apague a chave.").arg(source(key)));
    return v;
}

int IniFile::number(const QString &key, int fallback, int min, int max) const
{
    if (!contains(key))
        return fallback;
    bool ok = false;
    // Parsed as 64 bits so that a number too large for int reaches the range check, which then
    // makes the narrowing below exact.
    const qlonglong n = value(key).trimmed().toLongLong(&ok);
    if (!ok || n < min || n > max)
        throw Exception(QStringLiteral("Valor inválido em %1. Informe um número inteiro de %2 a %3.")
                            .arg(source(key))
                            .arg(min)
                            .arg(max));
    return int(n);
}

bool IniFile::flag(const QString &key, bool fallback) const
{
    if (!contains(key))
        return fallback;
    const QString v = value(key).trimmed().toLower();
    static const QStringList yes{QStringLiteral("true"), QStringLiteral("1"), QStringLiteral("yes"),
                                 QStringLiteral("sim")};
    static const QStringList no{QStringLiteral("false"), QStringLiteral("0"), QStringLiteral("no"),
                                QStringLiteral("não"), QStringLiteral("nao")};
    if (yes.contains(v))
        return true;
    if (no.contains(v))
        return false;
    throw Exception(QStringLiteral("Valor inválido em %1. Use true ou false.").arg(source(key)));
}

QString IniFile::path(const QString &key, const QString &fallback) const
{
    // The fallback is returned as given, without being resolved against the file's folder.
    return contains(key) ? absolute(text(key, fallback)) : fallback;
}

QStringList IniFile::paths(const QString &key, const QStringList &fallback) const
{
    if (!contains(key))
        return fallback;
    QStringList parts;
    // The raw text a,"b,c" gives the two items a and b,c; the unquoted value could not tell them
    // apart from three.
    split(m_raw.value(key), &parts);
    QStringList result;
    for (const QString &p : std::as_const(parts)) {
        if (!p.isEmpty())
            result.append(absolute(p));
    }
    return result;
}

QString IniFile::absolute(const QString &p) const
{
    // With the settings in /etc/app/x.ini, "../data" becomes /etc/data. An absolute path is
    // returned unchanged.
    return QFileInfo(p).isRelative() ? QDir::cleanPath(QFileInfo(m_path).dir().absoluteFilePath(p)) : p;
}

} // namespace kdr
