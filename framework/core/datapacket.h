#pragma once

#include "core/export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace kdr {

// A data packet held column by column: each text column keeps its texts one after another
// in one string, with the end of each, so a million rows cost about what their characters
// do instead of a string, a variant and a list per value. Copies share the data.
//
// A packet that breaks the rules of docs/data-packet.md is still a DataPacket: error()
// says what is wrong, with the message a data set shows, and it holds no rows.
class KDR_EXPORT DataPacket
{
    struct Data;

public:
    struct Column
    {
        QString name;
        QString type; // "string", "integer", "float", "date", "datetime", "boolean"
        int size = 0;
        bool fixed = false;
    };

    DataPacket();

    // Decodes a packet given as JSON, with the same checks as the stream decoder.
    static DataPacket fromJson(const QJsonObject &packet);
    // The packet as JSON again (what TClientDataSet::Data() returns).
    QJsonObject toJson() const;

    // Empty when the packet is well formed; else "Pacote de dados inválido: ...". The
    // columns' error comes first: a data set checks its fields against the columns
    // before it looks at the rows.
    QString error() const;
    QString columnsError() const;

    const QList<Column> &columns() const;
    qsizetype rowCount() const;
    QVariant value(qsizetype row, int column) const;
    bool isNull(qsizetype row, int column) const;
    // Characters of a text value (0 for a null or another type).
    qsizetype textLength(qsizetype row, int column) const;
    // Characters of every text value together.
    qint64 textCharacters() const;

    // Fills a packet value by value, checking each row as it comes, for a decoder that
    // reads the JSON itself. After the first fault further values are dropped unread.
    class KDR_EXPORT Builder
    {
    public:
        Builder();
        ~Builder();
        Builder(const Builder &) = delete;
        Builder &operator=(const Builder &) = delete;

        // The "fields" list; before any row.
        void setFields(const QJsonArray &fields);
        bool hasFields() const;
        // No "fields" or no "rows" list in the packet.
        void missing(const char *what);

        void beginRow();
        // A text in UTF-8 as it stood in the JSON, without escapes.
        void addUtf8(const char *text, qsizetype size);
        void addText(QStringView text);
        void addValue(const QJsonValue &value); // numbers, booleans, null, or a text
        void endRow();

        DataPacket finish();

    private:
        bool storing(int column);
        void rowFault(const QString &what);

        std::shared_ptr<Data> m_data;
        int m_column = 0;
        qsizetype m_row = 0;
    };

private:
    std::shared_ptr<const Data> m_data;
};

// What a server method returned: its "return" value, with the data packet (the value's
// "packet") decoded apart instead of inside it.
struct ServerResult
{
    QJsonValue value;
    DataPacket packet;
};

} // namespace kdr
