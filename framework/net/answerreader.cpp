/*
 * Parses one line of JSON that arrives in pieces, and passes the rows found under result, return,
 * packet straight to a packet builder without building JSON for them. feed() takes bytes up to the
 * newline; scan() handles whole tokens and leaves an unfinished one for the next piece. Each open
 * object or list is a frame on m_stack: its expect field says which token may follow, its kind
 * where its values go. Finished values pass through deliver() into the frame below, or become the
 * root.
 */
#include "net/answerreader.h"

#include <QJsonArray>

#include <cstring>

namespace kdr {

namespace {

// Deeper than any answer of the protocol; a line nesting further is refused, not followed.
constexpr size_t maxDepth = 64;

// Entry n is the key leading from an object of level n to level n + 1. The root object has level
// 0, so the packet object has level 3.
const char *const pathKeys[] = {"result", "return", "packet"};

bool blankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A JSON string's contents with escapes; false when an escape is malformed.
bool unescape(const char *p, qsizetype n, QString *out)
{
    QByteArray plain;
    plain.reserve(n);
    QString result;
    auto flush = [&] {
        result.append(QString::fromUtf8(plain));
        plain.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != '\\') {
            plain.append(p[i]);
            continue;
        }
        if (++i >= n)
            return false;
        switch (p[i]) {
        case '"': plain.append('"'); break;
        case '\\': plain.append('\\'); break;
        case '/': plain.append('/'); break;
        case 'b': plain.append('\b'); break;
        case 'f': plain.append('\f'); break;
        case 'n': plain.append('\n'); break;
        case 'r': plain.append('\r'); break;
        case 't': plain.append('\t'); break;
        case 'u': {
            // i is at the 'u', so the last digit is at i + 4 and must lie inside the text.
            if (i + 4 >= n)
                return false;
            int code = 0;
            for (int k = 1; k <= 4; ++k) {
                const int h = hexValue(p[i + k]);
                if (h < 0)
                    return false;
                // For 00e9 the code goes 0, 0, 14, 233.
                code = code * 16 + h;
            }
            i += 4;
            flush();
            result.append(QChar(char16_t(code))); // a surrogate pair comes as two escapes
            break;
        }
        default: return false;
        }
    }
    flush();
    *out = result;
    return true;
}

} // namespace

AnswerReader::AnswerReader(DataPacket::Builder *packet) : m_packet(packet) {}

// Returns how many bytes were used, newline included; what follows the newline stays with the
// caller. For 5 bytes "{}\n{}" it uses 3 and parses 2. Once the line is done it takes nothing
// more.
qsizetype AnswerReader::feed(const char *data, qsizetype size)
{
    if (m_done)
        return 0;
    const char *newline = static_cast<const char *>(std::memchr(data, '\n', size_t(size)));
    const qsizetype used = newline ? qsizetype(newline - data) + 1 : size;
    const qsizetype body = newline ? used - 1 : size;
    if (!m_failed) {
        if (m_tail.isEmpty()) {
            // With nothing left over, the caller's buffer is scanned in place and just the
            // unfinished end is copied.
            const qsizetype taken = scan(data, body, newline != nullptr);
            if (!m_failed && taken < body)
                m_tail.append(data + taken, body - taken);
        } else {
            // A token must lie in one block, so the new piece is joined to the leftover and the
            // token is read again from its start.
            m_tail.append(data, body);
            const qsizetype taken = scan(m_tail.constData(), m_tail.size(), newline != nullptr);
            m_tail.remove(0, taken);
        }
    }
    if (newline) {
        m_done = true;
        // At the newline an unfinished token, an open object or list, or a root that is not an
        // object is an error. A blank line leaves no root and does not fail here.
        if (!m_failed && (!m_tail.isEmpty() || !m_stack.empty() || (m_haveRoot && !m_root.isObject())))
            fail();
        m_tail.clear();
    }
    return used;
}

bool AnswerReader::expectingValue() const
{
    if (m_stack.empty())
        return !m_haveRoot;
    const Expect e = m_stack.back().expect;
    return e == Expect::Value || e == Expect::ValueOrEnd;
}

// Returns the number of bytes fully handled. Nesting and expectations live in m_stack, so the next
// call carries on where this one stopped.
qsizetype AnswerReader::scan(const char *p, qsizetype n, bool lineEnded)
{
    qsizetype i = 0;
    while (i < n && !m_failed) {
        const char c = p[i];
        if (blankByte(c)) {
            ++i;
            continue;
        }
        switch (c) {
        case '{':
        case '[':
            if (!expectingValue())
                return fail(), i;
            open(c == '{');
            ++i;
            continue;
        case '}':
        case ']': {
            if (m_stack.empty() || m_stack.back().object != (c == '}'))
                return fail(), i;
            const Expect e = m_stack.back().expect;
            // KeyOrEnd and ValueOrEnd hold only right after the opening bracket, and a comma sets
            // plain Key or Value. So [] closes, while [1,] is refused.
            if (e != Expect::CommaOrEnd && e != Expect::KeyOrEnd && e != Expect::ValueOrEnd)
                return fail(), i;
            close(c == '}');
            ++i;
            continue;
        }
        case ':':
            if (m_stack.empty() || m_stack.back().expect != Expect::Colon)
                return fail(), i;
            m_stack.back().expect = Expect::Value;
            ++i;
            continue;
        case ',':
            if (m_stack.empty() || m_stack.back().expect != Expect::CommaOrEnd)
                return fail(), i;
            m_stack.back().expect = m_stack.back().object ? Expect::Key : Expect::Value;
            ++i;
            continue;
        case '"': {
            qsizetype j = i + 1;
            bool escaped = false;
            while (j < n) {
                const unsigned char b = static_cast<unsigned char>(p[j]);
                if (b == '"')
                    break;
                if (b < 0x20)
                    return fail(), i;
                if (b == '\\') {
                    escaped = true;
                    // May carry j past n when the piece ends in a backslash, hence the >= test
                    // below.
                    ++j; // the escaped character, whatever it is, does not end the string
                }
                ++j;
            }
            if (j >= n) {
                if (lineEnded)
                    fail();
                // The index of the opening quote: the whole string is scanned again with the next
                // piece.
                return i;
            }
            text(p + i + 1, j - i - 1, escaped);
            i = j + 1;
            continue;
        }
        default: {
            qsizetype j = i;
            while (j < n && !blankByte(p[j]) && p[j] != ',' && p[j] != ']' && p[j] != '}' && p[j] != ':')
                ++j;
            if (j >= n && !lineEnded)
                return i; // a number or word may go on in the next piece
            if (!expectingValue())
                return fail(), i;
            const QByteArray word(p + i, j - i);
            if (word == "true") {
                scalar(QJsonValue(true));
            } else if (word == "false") {
                scalar(QJsonValue(false));
            } else if (word == "null") {
                scalar(QJsonValue(QJsonValue::Null));
            } else {
                bool ok = false;
                const bool integral = !word.contains('.') && !word.contains('e') && !word.contains('E');
                // Whole numbers stay 64-bit, as a double would round those beyond 2^53. One too
                // large for 64 bits falls through to the double below.
                const qint64 whole = integral ? word.toLongLong(&ok) : 0;
                if (ok) {
                    scalar(QJsonValue(whole));
                } else {
                    const double number = word.toDouble(&ok);
                    if (!ok || !(word.front() == '-' || (word.front() >= '0' && word.front() <= '9')))
                        return fail(), i;
                    scalar(QJsonValue(number));
                }
            }
            i = j;
            continue;
        }
        }
    }
    return i;
}

// Chooses the new frame's kind from its parent. The kinds Packet, Rows and Row arise only beneath
// a packet frame, which needs a builder, so m_packet is not null wherever one of them is handled.
void AnswerReader::open(bool object)
{
    if (m_stack.size() >= maxDepth)
        return fail();
    Frame frame;
    frame.object = object;
    frame.expect = object ? Expect::KeyOrEnd : Expect::ValueOrEnd;
    if (m_stack.empty()) {
        frame.level = object ? 0 : -1;
    } else {
        Frame &parent = m_stack.back();
        if (parent.kind == Kind::Rows) {
            frame.kind = object ? Kind::Generic : Kind::Row;
            if (!object)
                m_packet->beginRow();
        } else if (parent.kind == Kind::Packet && !object && parent.key == QLatin1String("rows")
                   && m_packet->hasFields()) {
            frame.kind = Kind::Rows;
        } else if (object && parent.object && parent.level >= 0 && parent.level < 3
                   && parent.key == QLatin1String(pathKeys[parent.level])) {
            frame.level = parent.level + 1;
            if (frame.level == 3 && m_packet)
                frame.kind = Kind::Packet;
        }
    }
    m_stack.push_back(std::move(frame));
}

void AnswerReader::close(bool object)
{
    // Taken off the stack first, so that afterValue() and deliver() act on the parent.
    Frame frame = std::move(m_stack.back());
    m_stack.pop_back();
    switch (frame.kind) {
    case Kind::Row:
        m_packet->endRow();
        afterValue();
        return;
    case Kind::Rows:
        // The frame now on top is the packet, since rows open nowhere else.
        m_stack.back().rowsDiverted = true;
        afterValue();
        return;
    case Kind::Packet:
        // The builder already has the rows, so the packet is not added to its parent's members;
        // the flag records that.
        if (frame.rowsDiverted) {
            m_packetDiverted = true;
            afterValue();
            return;
        }
        break;
    case Kind::Generic: break;
    }
    deliver(object ? QJsonValue(frame.members) : QJsonValue(frame.items));
}

void AnswerReader::scalar(const QJsonValue &value)
{
    if (!m_stack.empty() && m_stack.back().kind == Kind::Row) {
        m_packet->addValue(value);
        afterValue();
        return;
    }
    deliver(value);
}

// The same token is a key or a value depending on what the frame expects. A key is stored in the
// frame until its value arrives.
void AnswerReader::text(const char *p, qsizetype n, bool escaped)
{
    if (m_stack.empty() && m_haveRoot)
        return fail();
    if (!m_stack.empty() && (m_stack.back().expect == Expect::Key || m_stack.back().expect == Expect::KeyOrEnd)) {
        Frame &frame = m_stack.back();
        if (!escaped)
            frame.key = QString::fromUtf8(p, n);
        else if (!unescape(p, n, &frame.key))
            return fail();
        frame.expect = Expect::Colon;
        return;
    }
    if (!expectingValue())
        return fail();
    if (!m_stack.empty() && m_stack.back().kind == Kind::Row && !escaped) {
        // Text without escapes goes to the builder as raw UTF-8, with no QString made. p points
        // into the buffer being scanned and is good only during this call.
        m_packet->addUtf8(p, n);
        afterValue();
        return;
    }
    QString value;
    if (!escaped)
        value = QString::fromUtf8(p, n);
    else if (!unescape(p, n, &value))
        return fail();
    scalar(QJsonValue(value));
}

void AnswerReader::deliver(const QJsonValue &value)
{
    if (m_stack.empty()) {
        m_root = value;
        m_haveRoot = true;
        return;
    }
    Frame &parent = m_stack.back();
    switch (parent.kind) {
    case Kind::Row: // a list or object inside a row: a value of the wrong kind for a text
        m_packet->addValue(value);
        break;
    case Kind::Rows: // a row that is not a list: a row without values
        m_packet->beginRow();
        m_packet->endRow();
        break;
    case Kind::Packet:
        // The first list of fields sets up the builder, which lets a later "rows" be diverted; a
        // repeated one is not passed on.
        if (parent.key == QLatin1String("fields") && value.isArray() && !m_packet->hasFields())
            m_packet->setFields(value.toArray());
        parent.members.insert(parent.key, value);
        break;
    case Kind::Generic:
        if (parent.object)
            parent.members.insert(parent.key, value);
        else
            parent.items.append(value);
        break;
    }
    afterValue();
}

void AnswerReader::afterValue()
{
    // With the stack empty the root is complete, and m_haveRoot makes any further value on the
    // line an error.
    if (!m_stack.empty())
        m_stack.back().expect = Expect::CommaOrEnd;
}

} // namespace kdr
