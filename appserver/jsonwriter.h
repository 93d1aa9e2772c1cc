#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QStringView>
#include <QVarLengthArray>

#include <exception>

namespace kdr {

// Where an answer too long to hold goes while it is still being written: the client's
// connection. send() returns false when the client is gone and writing should stop.
class AnswerSink
{
public:
    virtual bool send(const QByteArray &bytes) = 0;

protected:
    ~AnswerSink() = default;
};

// Writes compact JSON straight into a byte array, commas included. The server answers
// with it because building a large packet as QJson values first costs more than the
// query that fills it.
class JsonWriter
{
public:
    explicit JsonWriter(QByteArray *out);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(QStringView name);

    void value(QStringView text);
    void value(const QString &text) { value(QStringView(text)); }
    void value(const char *latin1) { value(QString::fromLatin1(latin1)); }
    void value(qint64 number);
    void value(int number) { value(qint64(number)); }
    void value(bool flag);
    void value(const QJsonValue &any);
    void null();
    // A list of texts in one go, a null view written as null: a packet's row.
    void textRow(const QStringView *texts, int count);
    // The same from UTF-8 texts, a null view written as null. Invalid UTF-8 is written as
    // QString::fromUtf8 would read it, so the answer stays valid JSON.
    void utf8Row(const QByteArrayView *texts, int count);
    // An already written JSON value, taken as it is.
    void raw(const QByteArray &json);

    // From now on, at each maySpill() past spillBytes, what is written goes to the sink and
    // the buffer starts again; so a long answer never lies whole in memory.
    void spillTo(AnswerSink *sink, qsizetype spillBytes);
    void maySpill()
    {
        if (m_sink && m_out->size() >= m_spillBytes)
            spill();
    }
    bool spilled() const { return m_spills > 0; }
    // Rows written by textRow() and utf8Row(), for the audit line.
    qint64 rows() const { return m_rows; }
    // What the method says of its call's filters, for the audit line: short, and never the
    // client's text as it came.
    void setFilters(QString filters) { m_filters = std::move(filters); }
    const QString &filters() const { return m_filters; }

    // A point to go back to, as long as nothing after it has gone to the sink.
    struct Mark
    {
        qsizetype size = 0;
        int spills = 0;
        QVarLengthArray<bool, 16> empty;
        bool afterKey = false;
        qint64 rows = 0;
    };
    Mark mark() const { return {m_out->size(), m_spills, m_empty, m_afterKey, m_rows}; }
    bool rewind(const Mark &mark);

private:
    void spill();
    void separate();
    void open(char bracket);
    void close(char bracket);

    QByteArray *m_out;
    QVarLengthArray<bool, 16> m_empty; // per open container: nothing written in it yet
    bool m_afterKey = false;
    AnswerSink *m_sink = nullptr;
    qsizetype m_spillBytes = 0;
    int m_spills = 0;
    qint64 m_rows = 0;
    QString m_filters;
};

// The client left while its answer was being sent; the rest is not written.
class AnswerCut : public std::exception
{
public:
    const char *what() const noexcept override { return "client gone during its answer"; }
};

} // namespace kdr
