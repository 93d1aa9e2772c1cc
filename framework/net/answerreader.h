#pragma once

#include "core/datapacket.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include <vector>

namespace kdr {

// Reads one answer line of the protocol as it arrives, piece by piece, so that neither the
// line nor a parsed copy of it is held whole. The answer's result.return.packet rows go
// straight into a DataPacket::Builder once its "fields" are known; everything else becomes
// a QJsonObject as QJsonDocument would make it.
class AnswerReader
{
public:
    // packet may be null: then the packet stays in the JSON like any other value.
    explicit AnswerReader(DataPacket::Builder *packet);

    // Takes bytes of the line and stops after its newline; returns how many it used.
    qsizetype feed(const char *data, qsizetype size);
    bool done() const { return m_done; }
    // The line is not one JSON object (or nests too deep).
    bool failed() const { return m_failed; }
    // Done, and the line held nothing but blanks.
    bool blank() const { return m_done && !m_failed && !m_haveRoot; }
    QJsonObject answer() const { return m_root.toObject(); }
    // The packet went into the builder and is not in answer().
    bool packetDiverted() const { return m_packetDiverted; }

private:
    enum class Kind { Generic, Packet, Rows, Row };
    enum class Expect { KeyOrEnd, Key, Colon, ValueOrEnd, Value, CommaOrEnd };
    struct Frame
    {
        bool object = false;
        Kind kind = Kind::Generic;
        int level = -1; // how many of result, return, packet lead here
        Expect expect = Expect::Value;
        QJsonObject members;
        QJsonArray items;
        QString key;
        bool rowsDiverted = false;
    };

    qsizetype scan(const char *p, qsizetype n, bool lineEnded);
    bool expectingValue() const;
    void open(bool object);
    void close(bool object);
    void scalar(const QJsonValue &value);
    void text(const char *p, qsizetype n, bool escaped);
    void deliver(const QJsonValue &value);
    void afterValue();
    void fail() { m_failed = true; }

    DataPacket::Builder *m_packet;
    std::vector<Frame> m_stack;
    QByteArray m_tail; // an unfinished token, waiting for the rest
    QJsonValue m_root;
    bool m_haveRoot = false;
    bool m_done = false;
    bool m_failed = false;
    bool m_packetDiverted = false;
};

} // namespace kdr
