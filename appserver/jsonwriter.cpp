#include "jsonwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace kdr {

namespace {

// One character under 0x80, escaped where JSON wants it.
inline char *writeAscii(char *d, char c)
{
    static const char hex[] = "0123456789abcdef";
    if (c >= 0x20 && c != '"' && c != '\\') {
        *d++ = c;
        return d;
    }
    *d++ = '\\';
    switch (c) {
    case '"': *d++ = '"'; break;
    case '\\': *d++ = '\\'; break;
    case '\n': *d++ = 'n'; break;
    case '\r': *d++ = 'r'; break;
    case '\t': *d++ = 't'; break;
    default:
        *d++ = 'u';
        *d++ = '0';
        *d++ = '0';
        *d++ = hex[c >> 4];
        *d++ = hex[c & 0xf];
    }
    return d;
}

// Straight from UTF-16 into the answer: no UTF-8 copy of each value in between, which in a
// long packet costs as much as the rest of the writing.
// Writes the text quoted and escaped at d, which has room for 2 + 6 per UTF-16 unit (an
// escape, or three bytes of UTF-8); returns where it ended.
char *writeEscaped(char *d, QStringView text)
{
    *d++ = '"';
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p != end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            d = writeAscii(d, char(c));
        } else if (c < 0x800) {
            *d++ = char(0xc0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p)) {
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            *d++ = char(0xf0 | (u >> 18));
            *d++ = char(0x80 | ((u >> 12) & 0x3f));
            *d++ = char(0x80 | ((u >> 6) & 0x3f));
            *d++ = char(0x80 | (u & 0x3f));
        } else {
            // A lone surrogate has no UTF-8: the replacement character, as toUtf8() writes it.
            const char16_t u = QChar::isSurrogate(c) ? char16_t(0xfffd) : c;
            *d++ = char(0xe0 | (u >> 12));
            *d++ = char(0x80 | ((u >> 6) & 0x3f));
            *d++ = char(0x80 | (u & 0x3f));
        }
    }
    *d++ = '"';
    return d;
}

// The length of the valid UTF-8 sequence at p (lead byte at or over 0x80), or 0.
int sequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = *p;
    int length = 0;
    unsigned char low = 0x80, high = 0xbf; // the second byte's range, tighter after some leads
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        if (c == 0xe0)
            low = 0xa0; // overlong
        else if (c == 0xed)
            high = 0x9f; // surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        if (c == 0xf0)
            low = 0x90;
        else if (c == 0xf4)
            high = 0x8f; // past U+10FFFF
    } else {
        return 0;
    }
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    return length;
}

// Writes UTF-8 text quoted and escaped at d, which has room for 2 + 6 per byte; returns
// where it ended, or null when the text is not valid UTF-8.
char *writeEscapedUtf8(char *d, QByteArrayView text)
{
    *d++ = '"';
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *const end = p + text.size();
    while (p != end) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            const int length = sequenceLength(p, end);
            if (length == 0)
                return nullptr;
            for (int i = 0; i < length; ++i)
                *d++ = char(*p++);
            continue;
        }
        ++p;
        d = writeAscii(d, char(c));
    }
    *d++ = '"';
    return d;
}

void appendEscaped(QByteArray *out, QStringView text)
{
    const qsizetype start = out->size();
    // Grows to the worst case first, since writeEscaped() checks no bounds, then cuts back to the
    // end it returns: a one-letter text reserves 8 bytes and keeps 3. The data pointer is taken
    // after this resize, which may move the buffer.
    out->resize(start + 2 + text.size() * 6);
    char *d = writeEscaped(out->data() + start, text);
    out->resize(d - out->constData());
}

// A row of texts as a JSON array, a null view as null, in one resize: write(out, d, text)
// puts one quoted text at d, with room for 2 + 6 per unit, and returns where it ended
// (it may grow out, which moves d).
template<typename View, typename Write>
void appendRow(QByteArray *out, const View *texts, int count, Write write)
{
    qsizetype room = 2;
    for (int i = 0; i < count; ++i)
        room += 1 + (texts[i].isNull() ? 4 : 2 + texts[i].size() * 6);
    const qsizetype start = out->size();
    out->resize(start + room);
    char *d = out->data() + start;
    *d++ = '[';
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            *d++ = ',';
        if (texts[i].isNull()) {
            std::memcpy(d, "null", 4);
            d += 4;
        } else {
            d = write(out, d, texts[i]);
        }
    }
    *d++ = ']';
    out->resize(d - out->constData());
}

} // namespace

JsonWriter::JsonWriter(QByteArray *out) : m_out(out) {}

void JsonWriter::separate()
{
    // A value right after its key follows the colon, so it takes no comma; the key has already
    // cleared the container's flag. In {"a":1,"b":2} the comma comes from the key "b".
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
    // Pushed after separate(), which must still see the flag of the enclosing container.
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
        // Drops the brackets: [1.5] has 5 bytes, and the 3 from index 1 are the number.
        raw(text.mid(1, text.size() - 2));
        return;
    }
    }
}

void JsonWriter::textRow(const QStringView *texts, int count)
{
    ++m_rows;
    separate();
    appendRow(m_out, texts, count, [](QByteArray *, char *d, QStringView text) { return writeEscaped(d, text); });
}

void JsonWriter::utf8Row(const QByteArrayView *texts, int count)
{
    ++m_rows;
    separate();
    appendRow(m_out, texts, count, [](QByteArray *out, char *d, QByteArrayView text) {
        if (char *end = writeEscapedUtf8(d, text))
            return end;
        // Rare: a stored text that is not UTF-8 goes through the decoder's replacements.
        const QString decoded = QString::fromUtf8(text);
        const qsizetype at = d - out->constData();
        out->resize(out->size() + 2 + decoded.size() * 6);
        return writeEscaped(out->data() + at, decoded);
    });
}

void JsonWriter::spillTo(AnswerSink *sink, qsizetype spillBytes)
{
    m_sink = sink;
    m_spillBytes = spillBytes;
}

void JsonWriter::spill()
{
    // Counted before sending, so that older marks are void even when the send fails. The container
    // flags stay, and the next row still gets its comma.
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
    m_rows = mark.rows;
    return true;
}

void JsonWriter::raw(const QByteArray &json)
{
    separate();
    m_out->append(json);
}

} // namespace kdr
