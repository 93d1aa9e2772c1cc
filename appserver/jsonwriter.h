#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QStringView>
#include <QVarLengthArray>

namespace kdr {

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
    // An already written JSON value, taken as it is.
    void raw(const QByteArray &json);

private:
    void separate();
    void open(char bracket);
    void close(char bracket);

    QByteArray *m_out;
    QVarLengthArray<bool, 16> m_empty; // per open container: nothing written in it yet
    bool m_afterKey = false;
};

} // namespace kdr
