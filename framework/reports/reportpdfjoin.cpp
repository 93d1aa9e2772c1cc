/*
 * Joins several complete PDF files into one by copying their objects under new numbers, without
 * decoding page content. Each part is read through its cross-reference table and trailer, cut into
 * objects by byte offset, and copied with its references rewritten. The parts' page trees become
 * children of a new page tree root, which is written last together with the catalog and a fresh
 * cross-reference table. The reader takes a narrow form of PDF and throws on what it does not
 * expect; join turns that into false and a message. Parts go in order, the first one first, since
 * the header, catalog and document information come from it.
 */
#include "reports/reportpdfjoin.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kdr {

namespace {

// Thrown through refuse and caught in join, so callers see a bool and a text instead of an
// exception.
struct JoinError
{
    QString what;
};

// Being noreturn, it can end a function that has to return a value, and code after a check can
// rely on the check having held.
[[noreturn]] void refuse(const QString &what)
{
    throw JoinError{what};
}

bool isWhite(char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// strchr also finds the zero that ends its string, so a zero byte has to be ruled out first;
// isWhite counts it as white space.
bool isDelimiter(char c)
{
    return c != 0 && std::strchr("()<>[]{}/%", c) != nullptr;
}

// Open stands for <<, [ and {, and Close for their counterparts. Depth can thus be counted with
// two kinds, but nothing checks that an opening bracket is closed by its own counterpart.
enum class Tok { Integer, Number, Name, String, Open, Close, Keyword };

// Offsets count from the start of the part's data, not of the lexed range, and end is exclusive:
// "/Type" at offset 10 has start 10 and end 15. A name's slash belongs to its token.
struct Token
{
    Tok kind;
    qsizetype start;
    qsizetype end;
};

// The tokens of the object syntax, enough to walk dictionaries and arrays without
// mistaking a string's contents for a reference.
class Lexer
{
public:
    Lexer(const QByteArray &data, qsizetype from, qsizetype to)
        : m_d(data.constData()), m_pos(from), m_end(std::min(to, data.size()))
    {
    }

    // Returns false at the end of the range and leaves token as it was; malformed input throws
    // instead.
    bool next(Token *token)
    {
        skipSpace();
        if (m_pos >= m_end)
            return false;
        const qsizetype start = m_pos;
        token->kind = scan();
        token->start = start;
        token->end = m_pos;
        return true;
    }

private:
    char at(qsizetype i) const { return i < m_end ? m_d[i] : '\0'; }

    void skipSpace()
    {
        while (m_pos < m_end) {
            if (isWhite(m_d[m_pos])) {
                ++m_pos;
            } else if (m_d[m_pos] == '%') {
                // A comment runs to the end of its line and is dropped here, so brackets inside it
                // do not reach the depth counts. A '%' within a string is not affected, since scan
                // takes strings whole.
                while (m_pos < m_end && m_d[m_pos] != '\n' && m_d[m_pos] != '\r')
                    ++m_pos;
            } else {
                break;
            }
        }
    }

    // Starts on the opening parenthesis, which takes depth to 1, and ends at the one that brings
    // it back to 0. For "(a(b)c)" depth goes 1, 2, 1, 0, so the whole text is one token.
    void scanLiteralString()
    {
        int depth = 0;
        while (m_pos < m_end) {
            const char c = m_d[m_pos++];
            // The escaped character is passed over so that "\)" does not close the string. A
            // backslash as the last byte moves m_pos past m_end, which ends the loop and is
            // refused below.
            if (c == '\\')
                ++m_pos;
            else if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                return;
        }
        refuse(QStringLiteral("unterminated string"));
    }

    Tok scan()
    {
        const char c = m_d[m_pos];
        if (c == '(') {
            scanLiteralString();
            return Tok::String;
        }
        // Has to be tested before the single '<' below, or the start of a dictionary would be read
        // as a hex string.
        if ((c == '<' && at(m_pos + 1) == '<') || (c == '>' && at(m_pos + 1) == '>')) {
            m_pos += 2;
            return c == '<' ? Tok::Open : Tok::Close;
        }
        if (c == '<') {
            while (m_pos < m_end && m_d[m_pos] != '>')
                ++m_pos;
            if (m_pos >= m_end)
                refuse(QStringLiteral("unterminated hex string"));
            ++m_pos;
            return Tok::String;
        }
        if (c == '[' || c == '{' || c == ']' || c == '}') {
            ++m_pos;
            return c == '[' || c == '{' ? Tok::Open : Tok::Close;
        }
        if (c == ')' || c == '>')
            refuse(QStringLiteral("stray '%1'").arg(QLatin1Char(c)));
        if (c == '/')
            ++m_pos;
        // What is left is a name, number or keyword: "12" becomes Integer, "-3.5" Number, "obj"
        // Keyword. White space, comments and brackets are already dealt with, so at least one
        // character is consumed and next cannot stall.
        bool digits = c != '/';
        bool letter = false;
        while (m_pos < m_end && !isWhite(m_d[m_pos]) && !isDelimiter(m_d[m_pos])) {
            const char x = m_d[m_pos++];
            digits = digits && x >= '0' && x <= '9';
            letter = letter || (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z');
        }
        if (c == '/')
            return Tok::Name;
        if (digits)
            return Tok::Integer;
        return letter ? Tok::Keyword : Tok::Number;
    }

    const char *m_d;
    qsizetype m_pos;
    qsizetype m_end;
};

// A view into data, not a copy: it is valid only as long as data is alive and unchanged.
QByteArrayView text(const QByteArray &data, const Token &t)
{
    return QByteArrayView(data.constData() + t.start, t.end - t.start);
}

// Refuses a value beyond the range of int. File offsets are therefore not read with this but with
// toLongLong.
int integer(const QByteArray &data, const Token &t)
{
    bool ok = false;
    const int value = text(data, t).toInt(&ok);
    if (!ok)
        refuse(QStringLiteral("number out of range"));
    return value;
}

// Looks two tokens ahead, because an integer alone does not tell: in "[12 0 R 7]" the 12 starts a
// reference and the 7 does not. Near the end of the tokens the answer is false.
bool isRef(const QByteArray &data, const QVector<Token> &tokens, int i)
{
    return i + 2 < tokens.size() && tokens[i].kind == Tok::Integer && tokens[i + 1].kind == Tok::Integer
        && tokens[i + 2].kind == Tok::Keyword && text(data, tokens[i + 2]) == "R";
}

// The top-level entries of a dictionary: for each key, the index of its value's first token.
QHash<QByteArray, int> entries(const QByteArray &data, const QVector<Token> &tokens)
{
    // Keys keep their slash, so lookups use "/Type" and the like. If a key occurs twice, the later
    // value wins.
    QHash<QByteArray, int> found;
    if (tokens.isEmpty() || tokens[0].kind != Tok::Open || text(data, tokens[0]) != "<<")
        refuse(QStringLiteral("a dictionary was expected"));
    int i = 1;
    while (i < tokens.size() && tokens[i].kind != Tok::Close) {
        if (tokens[i].kind != Tok::Name)
            refuse(QStringLiteral("a dictionary key was expected"));
        const QByteArray key = text(data, tokens[i++]).toByteArray();
        if (i >= tokens.size())
            break;
        found.insert(key, i);
        if (isRef(data, tokens, i)) {
            i += 3;
        } else if (tokens[i].kind == Tok::Open) {
            // Skips a nested dictionary or array as a whole, so that a "/Type" inside it is not
            // taken for a key of the outer dictionary.
            int depth = 0;
            do {
                if (tokens[i].kind == Tok::Open)
                    ++depth;
                else if (tokens[i].kind == Tok::Close)
                    --depth;
                ++i;
            } while (depth > 0 && i < tokens.size());
        } else {
            ++i;
        }
    }
    return found;
}

// Gives -1 both for a missing key and for a value that is not a reference; no object has that
// number, so looking it up in the part is refused.
int refValue(const QByteArray &data, const QVector<Token> &tokens, const QHash<QByteArray, int> &dict,
             const QByteArray &key)
{
    const int i = dict.value(key, -1);
    if (i < 0 || !isRef(data, tokens, i))
        return -1;
    return integer(data, tokens[i]);
}

QByteArray nameValue(const QByteArray &data, const QVector<Token> &tokens,
                     const QHash<QByteArray, int> &dict, const QByteArray &key)
{
    const int i = dict.value(key, -1);
    return i >= 0 && tokens[i].kind == Tok::Name ? text(data, tokens[i]).toByteArray() : QByteArray();
}

// A font subset is named "ABCDEF+Face"; each part numbers its subsets alike, so the joined
// file gives each its own six letters rather than many different subsets of one name.
bool isSubsetName(QByteArrayView name)
{
    // The name still has its slash: the letters are at 1 to 6 and the plus at 7, and at least one
    // character of the face must follow, hence 9.
    if (name.size() < 9 || name[7] != '+')
        return false;
    return std::all_of(name.begin() + 1, name.begin() + 7, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Writes number in base 26 with A as zero, padded to six letters: 27 gives "AAAABB". Object
// numbers are unique in the joined file, so tags made from them differ as long as they stay below
// 26 to the sixth power.
QByteArray subsetTag(int number)
{
    QByteArray tag(6, 'A');
    for (int i = 5; i >= 0 && number > 0; --i, number /= 26)
        tag[i] = char('A' + number % 26);
    return tag;
}

// One object of a part: where it lies and the tokens of its dictionary (or value), up to the
// "stream" or "endobj" that ends it.
struct Object
{
    int number = 0;
    qsizetype start = 0;
    // Where the next object starts, or the cross-reference table for the last one, so white space
    // after "endobj" is included.
    qsizetype end = 0;
    qsizetype bodyStart = 0; // just after "obj"
    QVector<Token> body;
};

class Part
{
public:
    // Reads and checks the whole part at once. Only a reference to data is kept, so data must
    // outlive the Part.
    Part(const QByteArray &data, int index) : m_data(data), m_index(index) { read(); }

    const QByteArray &data() const { return m_data; }
    const QVector<Object> &objects() const { return m_objects; }
    const Object &object(int number) const
    {
        const auto it = m_byNumber.constFind(number);
        if (it == m_byNumber.cend())
            refuse(QStringLiteral("part %1 has no object %2").arg(m_index).arg(number));
        return m_objects[*it];
    }
    int root() const { return m_root; }
    int info() const { return m_info; }
    // The bytes before the first object, which is the first by offset because read sorts them. The
    // joined file takes them from its first part.
    qsizetype headerEnd() const { return m_objects.isEmpty() ? 0 : m_objects.first().start; }

private:
    void read()
    {
        if (!m_data.startsWith("%PDF-"))
            refuse(QStringLiteral("part %1 is not a PDF").arg(m_index));
        // The last occurrence counts, since the same word could also appear earlier, for example
        // in stream data.
        const qsizetype startxref = m_data.lastIndexOf("startxref");
        if (startxref < 0)
            refuse(QStringLiteral("part %1 has no startxref").arg(m_index));
        Lexer lexer(m_data, startxref + 9, m_data.size());
        Token t;
        if (!lexer.next(&t) || t.kind != Tok::Integer)
            refuse(QStringLiteral("part %1 has no cross-reference offset").arg(m_index));
        // An offset too large for the type comes back as 0, which readXref refuses.
        const qsizetype xref = text(m_data, t).toLongLong();
        readXref(xref);
        // The table gives only where objects start, so their ends follow from sorting by offset.
        // Two entries with the same offset leave the first with an empty range, which readObject
        // refuses. Indexes go into m_byNumber after the sort, as it moves the objects.
        std::sort(m_objects.begin(), m_objects.end(),
                  [](const Object &a, const Object &b) { return a.start < b.start; });
        for (int i = 0; i < m_objects.size(); ++i) {
            m_objects[i].end = i + 1 < m_objects.size() ? m_objects[i + 1].start : xref;
            readObject(m_objects[i]);
            m_byNumber.insert(m_objects[i].number, i);
        }
    }

    void readXref(qsizetype at)
    {
        if (at <= 0 || at >= m_data.size() || m_data.mid(at, 4) != "xref")
            refuse(QStringLiteral("part %1: no cross-reference table where it should be").arg(m_index));
        Lexer lexer(m_data, at + 4, m_data.size());
        // Starts as an empty keyword so that a table with nothing after "xref" fails the trailer
        // test below.
        Token t{Tok::Keyword, 0, 0};
        while (lexer.next(&t) && t.kind == Tok::Integer) {
            const int first = integer(m_data, t);
            Token countToken;
            if (!lexer.next(&countToken) || countToken.kind != Tok::Integer)
                refuse(QStringLiteral("part %1: broken cross-reference section").arg(m_index));
            const int count = integer(m_data, countToken);
            for (int n = first; n < first + count; ++n)
                readXrefEntry(lexer, n);
        }
        if (t.kind != Tok::Keyword || text(m_data, t) != "trailer")
            refuse(QStringLiteral("part %1: no trailer").arg(m_index));
        QVector<Token> trailer;
        int depth = 0;
        // Collects tokens until the trailer's outermost bracket closes. If the first token opens
        // nothing, depth is 0 at once and entries refuses the result.
        while (lexer.next(&t)) {
            trailer.append(t);
            depth += t.kind == Tok::Open ? 1 : t.kind == Tok::Close ? -1 : 0;
            if (depth == 0)
                break;
        }
        const QHash<QByteArray, int> dict = entries(m_data, trailer);
        // With /Prev or /XRefStm, objects would also be listed in places this reader does not
        // look, and encrypted strings and streams could not be copied under other object numbers.
        for (const char *unexpected : {"/Prev", "/Encrypt", "/XRefStm"}) {
            if (dict.contains(unexpected))
                refuse(QStringLiteral("part %1: trailer has %2").arg(m_index).arg(QLatin1String(unexpected)));
        }
        m_root = refValue(m_data, trailer, dict, "/Root");
        m_info = refValue(m_data, trailer, dict, "/Info");
        if (m_root < 0)
            refuse(QStringLiteral("part %1: trailer names no catalog").arg(m_index));
    }

    void readXrefEntry(Lexer &lexer, int number)
    {
        Token offset, generation, kind;
        if (!lexer.next(&offset) || !lexer.next(&generation) || !lexer.next(&kind)
            || offset.kind != Tok::Integer || generation.kind != Tok::Integer)
            refuse(QStringLiteral("part %1: broken cross-reference entry %2").arg(m_index).arg(number));
        const QByteArrayView type = text(m_data, kind);
        // Free entries, such as number 0, hold no object. A reference to one is refused later, in
        // mapped.
        if (type == "f")
            return;
        // Generation 0 is required because appendObject writes "0 obj" and renumbers only the
        // first integer of a reference.
        if (type != "n" || integer(m_data, generation) != 0)
            refuse(QStringLiteral("part %1: unexpected cross-reference entry %2").arg(m_index).arg(number));
        Object object;
        object.number = number;
        object.start = text(m_data, offset).toLongLong();
        if (object.start <= 0 || object.start >= m_data.size())
            refuse(QStringLiteral("part %1: object %2 lies outside the file").arg(m_index).arg(number));
        m_objects.append(object);
    }

    void readObject(Object &object)
    {
        Lexer lexer(m_data, object.start, object.end);
        Token number, generation, obj;
        if (!lexer.next(&number) || !lexer.next(&generation) || !lexer.next(&obj)
            || number.kind != Tok::Integer || integer(m_data, number) != object.number
            || text(m_data, obj) != "obj")
            refuse(QStringLiteral("part %1: object %2 is not where the table says").arg(m_index).arg(object.number));
        object.bodyStart = obj.end;
        Token t;
        // Stops ahead of stream data, which is arbitrary bytes and could not be split into tokens.
        while (lexer.next(&t)) {
            if (t.kind == Tok::Keyword && (text(m_data, t) == "stream" || text(m_data, t) == "endobj"))
                break;
            object.body.append(t);
        }
        // Confirms that the range computed from the offsets really ends with this object, since
        // appendObject copies it up to there unexamined.
        qsizetype last = object.end;
        while (last > object.start && isWhite(m_data[last - 1]))
            --last;
        if (last - object.start < 6 || QByteArrayView(m_data.constData() + last - 6, 6) != "endobj")
            refuse(QStringLiteral("part %1: object %2 does not end where expected").arg(m_index).arg(object.number));
    }

    const QByteArray &m_data;
    int m_index;
    QVector<Object> m_objects;
    QHash<int, int> m_byNumber;
    int m_root = -1;
    int m_info = -1;
};

// The object under a new number, every reference in its dictionary renumbered by map (which
// refuses numbers it does not know); stream data is copied as it is.
template<typename Map>
void appendObject(QByteArray &out, const Part &part, const Object &object, int newNumber, const Map &map,
                  const QByteArray &insertAfterOpen = {})
{
    const QByteArray &d = part.data();
    out += QByteArray::number(newNumber);
    out += " 0 obj";
    // Everything before copied is already in out. Each edit below first copies up to its place,
    // then writes its replacement and moves copied past the old text, so bytes that are not edited
    // stay identical. Stream data is not changed, so its length entry stays right.
    qsizetype copied = object.bodyStart;
    const auto copyTo = [&](qsizetype to) {
        out.append(d.constData() + copied, to - copied);
        copied = to;
    };
    const QVector<Token> &tokens = object.body;
    for (int i = 0; i < tokens.size(); ++i) {
        if (i == 0 && !insertAfterOpen.isEmpty()) {
            if (tokens[0].kind != Tok::Open)
                refuse(QStringLiteral("object %1 is not a dictionary").arg(object.number));
            copyTo(tokens[0].end);
            out += insertAfterOpen;
        }
        if (isRef(d, tokens, i)) {
            copyTo(tokens[i].start);
            out += QByteArray::number(map(integer(d, tokens[i])));
            // Only the object number is replaced: with 12 mapped to 40, "12 0 R" becomes "40 0 R",
            // its " 0 R" following with the next copy. The other two tokens are skipped so that
            // they are not examined again.
            copied = tokens[i].end;
            i += 2;
        } else if (tokens[i].kind == Tok::Name && i + 1 < tokens.size() && text(d, tokens[i]) == "/FontName"
                   && tokens[i + 1].kind == Tok::Name && isSubsetName(text(d, tokens[i + 1]))) {
            // Copies up to and including the slash, then swaps the six letters; the plus and the
            // face name follow with the next copy.
            copyTo(tokens[i + 1].start + 1);
            out += subsetTag(newNumber);
            copied += 6;
            ++i;
        }
    }
    copyTo(object.end);
    if (!out.endsWith('\n'))
        out += '\n';
}

QByteArray ref(int number)
{
    return QByteArray::number(number) + " 0 R";
}

// Joins part after part into out, holding one part in memory at a time: only the new
// numbers' offsets, each part's page tree root and the first part's catalog stay.
class Joiner
{
public:
    Joiner(QIODevice *out, int parts) : m_out(out), m_parts(parts)
    {
        // The new page tree root gets 1 and the new catalog 2, so the first part's objects start
        // at 3. Both are reserved now because parts refer to the root long before finish writes
        // it.
        m_pagesRoot = m_next++;
        m_catalog = m_next++;
    }

    void add(int i, const QByteArray &data, int pageCount)
    {
        const Part part(data, i);
        const QHash<int, int> numbers = number(part, i, pageCount);
        const auto map = [&](int old) { return mapped(numbers, i, old); };
        QByteArray out;
        if (i == 0)
            out.append(data.constData(), part.headerEnd());
        // number has just moved m_next, so the table must grow before offsets are stored by new
        // number.
        m_offsets.resize(m_next, 0);
        for (const Object &object : part.objects()) {
            const int newNumber = numbers.value(object.number, 0);
            if (newNumber == 0)
                continue;
            // Where the object will start in the joined file: what has been handed to the device
            // plus what still waits in out. It must be taken before appendObject adds to out.
            m_offsets[newNumber] = m_written + out.size();
            // Hangs the part's page tree root under the new one. The last entry of m_partPages
            // still holds the part's old number here, which is what object.number is compared
            // with.
            const QByteArray parent = object.number == m_partPages.last() ? "\n/Parent " + ref(m_pagesRoot)
                                                                            : QByteArray();
            appendObject(out, part, object, newNumber, map, parent);
            if (out.size() >= kChunk)
                put(out);
        }
        if (i == 0) {
            // The catalog is kept aside and written by finish. Its reference to the part's own
            // page tree root is led to the new root instead, or readers would see the first part's
            // pages only.
            appendObject(m_catalogBytes, part, part.object(part.root()), m_catalog, [&](int old) {
                return old == m_partPages[0] ? m_pagesRoot : map(old);
            });
            if (part.info() > 0)
                m_info = map(part.info());
        }
        // Turns the old number into the new one that finish lists. It has to come after the object
        // loop and the catalog copy, which both compare against the old number.
        m_partPages.last() = map(m_partPages.last());
        put(out);
    }

    void finish()
    {
        if (m_partPages.size() != m_parts)
            refuse(QStringLiteral("not every part was joined"));
        QByteArray out;
        m_offsets[m_pagesRoot] = m_written;
        out += QByteArray::number(m_pagesRoot) + " 0 obj\n<<\n/Type /Pages\n/Kids [";
        // Each part's root becomes one child, and the count is the sum over the parts: two parts
        // of 3 and 2 pages give two kids and a count of 5.
        for (int i = 0; i < m_partPages.size(); ++i)
            out += (i > 0 ? " " : "") + ref(m_partPages[i]);
        out += "]\n/Count " + QByteArray::number(m_totalPages) + "\n>>\nendobj\n";
        m_offsets[m_catalog] = m_written + out.size();
        out += m_catalogBytes;

        const qint64 xref = m_written + out.size();
        out += "xref\n0 " + QByteArray::number(m_next) + "\n0000000000 65535 f \n";
        char entry[32];
        for (int n = 1; n < m_next; ++n) {
            // Each entry must be exactly 20 bytes, as readers find entries by position: ten
            // digits, a space, five digits, a space, the letter, a space and the line feed. New
            // numbers run from 1 without gaps, so one section is enough.
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(m_offsets[n]));
            out += entry;
        }
        out += "trailer\n<<\n/Size " + QByteArray::number(m_next) + "\n/Root " + ref(m_catalog);
        if (m_info > 0)
            out += "\n/Info " + ref(m_info);
        out += "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        put(out);
    }

private:
    // Once out holds this many bytes (1 MiB) it is handed to the device, so a large part is not
    // buffered a second time in full.
    static constexpr qsizetype kChunk = 1 << 20;

    // What the device refuses its caller learns from the device.
    void put(QByteArray &bytes)
    {
        m_out->write(bytes);
        // Offsets count from the first byte written here, not from the device's own position, so
        // the joined file has to start at the beginning of the device.
        m_written += bytes.size();
        bytes.clear();
    }

    // Gives the part's objects their numbers in the joined file: all but its catalog (one new
    // one replaces them) and, after the first part, its document information.
    QHash<int, int> number(const Part &part, int i, int pageCount)
    {
        const Object &catalog = part.object(part.root());
        const QHash<QByteArray, int> catalogDict = entries(part.data(), catalog.body);
        if (nameValue(part.data(), catalog.body, catalogDict, "/Type") != "/Catalog")
            refuse(QStringLiteral("part %1: the root is not a catalog").arg(i));
        const int pages = refValue(part.data(), catalog.body, catalogDict, "/Pages");
        const Object &pagesObject = part.object(pages);
        const QHash<QByteArray, int> pagesDict = entries(part.data(), pagesObject.body);
        // The root must have no /Parent of its own, because add inserts one.
        if (nameValue(part.data(), pagesObject.body, pagesDict, "/Type") != "/Pages" || pagesDict.contains("/Parent"))
            refuse(QStringLiteral("part %1: the catalog names no page tree root").arg(i));
        // Compares the page count in the file with the one the caller expects, so a part with
        // pages missing or added is refused before any of its objects are written.
        const int countAt = pagesDict.value("/Count", -1);
        if (countAt < 0 || pagesObject.body[countAt].kind != Tok::Integer
            || integer(part.data(), pagesObject.body[countAt]) != pageCount)
            refuse(QStringLiteral("part %1 does not hold its %2 pages").arg(i).arg(pageCount));
        m_totalPages += pageCount;
        // The part's old number for now; add replaces it with the new one when the part is done.
        m_partPages.append(pages);

        QHash<int, int> numbers;
        // Objects are numbered in file order. If the first part has objects 1 to 10 and object 1
        // is its catalog, the other nine get 3 to 11.
        for (const Object &object : part.objects()) {
            if (object.number == part.root() || (i > 0 && object.number == part.info()))
                continue;
            numbers.insert(object.number, m_next++);
        }
        return numbers;
    }

    // No object is given the new number 0, so 0 can mean not found. Refusing here keeps a
    // reference to a dropped catalog or document information from pointing at nothing in the
    // joined file.
    static int mapped(const QHash<int, int> &numbers, int part, int old)
    {
        const int n = numbers.value(old, 0);
        if (n == 0)
            refuse(QStringLiteral("part %1 refers to object %2, which is not carried over").arg(part).arg(old));
        return n;
    }

    QIODevice *m_out;
    int m_parts;
    qint64 m_written = 0;
    QVector<qint64> m_offsets; // by new number
    // While add is working on a part, the last entry is still that part's old number.
    QVector<int> m_partPages;  // per part: its page tree root (new number)
    QByteArray m_catalogBytes;
    int m_info = 0;
    int m_totalPages = 0;
    int m_next = 1;
    int m_pagesRoot = 0;
    int m_catalog = 0;
};

} // namespace

// Part numbers in messages count from 0. Parts are written as they are read, so after a failure
// out may already hold some of them, and the caller has to discard it. error may be null and is
// set only on failure.
bool ReportPdfJoin::join(const QStringList &partFiles, const QList<int> &pageCounts, QIODevice *out,
                         QString *error)
{
    try {
        if (partFiles.isEmpty() || partFiles.size() != pageCounts.size())
            refuse(QStringLiteral("no parts, or not one page count per part"));
        Joiner joiner(out, int(partFiles.size()));
        for (int i = 0; i < partFiles.size(); ++i) {
            QFile file(partFiles[i]);
            if (!file.open(QIODevice::ReadOnly))
                refuse(QStringLiteral("part %1: %2").arg(i).arg(file.errorString()));
            // The bytes live until add returns, which is as long as the Part inside it needs them,
            // and are released before the next file is read.
            joiner.add(i, file.readAll(), pageCounts[i]);
        }
        joiner.finish();
        return true;
    } catch (const JoinError &e) {
        if (error)
            *error = e.what;
        return false;
    }
}

} // namespace kdr
