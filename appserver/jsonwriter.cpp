#include "jsonwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kdr {

namespace {

void appendEscaped(QByteArray *out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    out->append('"');
    const QByteArray utf8 = text.toUtf8();
    const char *begin = utf8.constData();
    const char *end = begin + utf8.size();
    const char *plain = begin;
    for (const char *p = begin; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out->append(plain, p - plain);
        plain = p + 1;
        switch (c) {
        case '"': out->append("\\\"", 2); break;
        case '\\': out->append("\\\\", 2); break;
        case '\n': out->append("\\n", 2); break;
        case '\r': out->append("\\r", 2); break;
        case '\t': out->append("\\t", 2); break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
            out->append(escape, sizeof escape);
        }
        }
    }
    out->append(plain, end - plain);
    out->append('"');
}

} // namespace

JsonWriter::JsonWriter(QByteArray *out) : m_out(out) {}

void JsonWriter::separate()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_empty.isEmpty()) {
        if (!m_empty.last())
            m_out->append(',');
        m_empty.last() = false;
    }
}

void JsonWriter::open(char bracket)
{
    separate();
    m_out->append(bracket);
    m_empty.append(true);
}

void JsonWriter::close(char bracket)
{
    m_out->append(bracket);
    m_empty.removeLast();
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(QStringView name)
{
    separate();
    appendEscaped(m_out, name);
    m_out->append(':');
    m_afterKey = true;
}

void JsonWriter::value(QStringView text)
{
    separate();
    appendEscaped(m_out, text);
}

void JsonWriter::value(qint64 number)
{
    separate();
    m_out->append(QByteArray::number(number));
}

void JsonWriter::value(bool flag)
{
    separate();
    m_out->append(flag ? "true" : "false");
}

void JsonWriter::null()
{
    separate();
    m_out->append("null");
}

void JsonWriter::value(const QJsonValue &any)
{
    switch (any.type()) {
    case QJsonValue::String: value(any.toString()); return;
    case QJsonValue::Bool: value(any.toBool()); return;
    case QJsonValue::Null:
    case QJsonValue::Undefined: null(); return;
    case QJsonValue::Object: raw(QJsonDocument(any.toObject()).toJson(QJsonDocument::Compact)); return;
    case QJsonValue::Array: raw(QJsonDocument(any.toArray()).toJson(QJsonDocument::Compact)); return;
    case QJsonValue::Double: {
        // QJsonDocument writes numbers the way JSON readers expect; wrap and unwrap one.
        const QByteArray text = QJsonDocument(QJsonArray{any}).toJson(QJsonDocument::Compact);
        raw(text.mid(1, text.size() - 2));
        return;
    }
    }
}

void JsonWriter::spillTo(AnswerSink *sink, qsizetype spillBytes)
{
    m_sink = sink;
    m_spillBytes = spillBytes;
}

void JsonWriter::spill()
{
    ++m_spills;
    if (!m_sink->send(*m_out))
        throw AnswerCut();
    m_out->truncate(0);
}

bool JsonWriter::rewind(const Mark &mark)
{
    if (mark.spills != m_spills)
        return false;
    m_out->truncate(mark.size);
    m_empty = mark.empty;
    m_afterKey = mark.afterKey;
    return true;
}

void JsonWriter::raw(const QByteArray &json)
{
    separate();
    m_out->append(json);
}

} // namespace kdr
