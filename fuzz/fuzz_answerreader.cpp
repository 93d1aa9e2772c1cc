// Answer lines as a server (or anything listening on its port) might send them, read the way
// RpcClient reads them: in pieces. The first byte picks the piece size. Whatever the split,
// the reader ends in the same state: the same answer, the same packet or the same refusal.
#include "fuzzsupport.h"

#include "core/datapacket.h"
#include "net/answerreader.h"

namespace {

struct Outcome
{
    bool failed = false;
    bool done = false;
    QJsonObject answer;
    QJsonObject packet;
    QString error;
};

Outcome read(const QByteArray &line, qsizetype piece)
{
    kdr::DataPacket::Builder builder;
    kdr::AnswerReader reader(&builder);
    qsizetype at = 0;
    while (!reader.done() && at < line.size()) {
        const qsizetype used = reader.feed(line.constData() + at, qMin(piece, line.size() - at));
        if (used <= 0)
            kdr::fuzz::broken("the reader took nothing of a piece before its line ended");
        at += used;
    }
    Outcome outcome;
    outcome.failed = reader.failed();
    outcome.done = reader.done();
    if (reader.done() && !reader.failed()) {
        outcome.answer = reader.answer();
        if (reader.packetDiverted()) {
            const kdr::DataPacket packet = builder.finish();
            outcome.packet = packet.toJson();
            outcome.error = packet.error();
            if (!outcome.error.isEmpty() && packet.rowCount() != 0)
                kdr::fuzz::broken("a refused packet kept rows");
        }
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kdr::fuzz::startApplication(kdr::fuzz::App::Core);
    if (size == 0)
        return 0;
    const qsizetype piece = qsizetype(data[0] % 16) + 1;
    const QByteArray line = kdr::fuzz::bytes(data + 1, size - 1);
    const Outcome whole = read(line, line.size() + 1);
    const Outcome split = read(line, piece);
    if (whole.failed != split.failed || whole.done != split.done || whole.answer != split.answer
        || whole.packet != split.packet || whole.error != split.error)
        kdr::fuzz::broken("reading in pieces gave another result than reading the whole line");
    return 0;
}
