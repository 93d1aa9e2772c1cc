#pragma once

#include <QHash>
#include <QList>
#include <QSqlDriver>
#include <QString>
#include <QStringList>

namespace kdr {

// One printed column: which result field it shows and how.
struct ReportColumn
{
    enum class Format { Text, Date, DateTime, Number };
    enum class Unit { Characters, Millimetres };

    QString field;
    QString label;
    double width = 10;
    Unit unit = Unit::Characters;
    Qt::Alignment alignment = Qt::AlignLeft;
    Format format = Format::Text;
    int decimals = 0;
    // What a text column shows for some of its values in the host's language ("Pendente" ->
    // "Pending"); a value not listed is shown as it is.
    QHash<QString, QString> shownValues;
};

// One grouping level: a new group starts whenever any of its fields changes value. The
// rows must come ordered by these fields; the query's ORDER BY is what guarantees it.
struct ReportGroup
{
    QStringList fields;
    // "{FIELD}" marks are replaced by the field's value; empty means the values joined by " - ".
    QString header;
    // The label of the group's total line, with the same marks; empty means "Total <header>".
    QString footer;
    // The head of each field's column in a flat file (CSV, spreadsheet), field by field.
    QStringList labels;
};

// A filter of the calling screen that a report, by its nature, does not apply: how the
// printed page names it, and the parameters that carry it (none of its SQL texts uses them).
struct ReportUnappliedFilter
{
    QString filter;
    QStringList parameters;
};

// A report as read from its definition file <CODE>.json: the query in each SQL dialect and
// the page layout.
class ReportDefinition
{
public:
    enum class Orientation { Portrait, Landscape };

    // The largest definition file read (1 MiB; the installed ones are a few KiB): a larger
    // one, or one that is no regular file, is refused by its size or kind before it is read.
    static constexpr qint64 maxFileBytes = 1024 * 1024;

    // Reads and checks one definition file. Throws kdr::Exception naming the file and what
    // is wrong with it. Whether the query returns the columns is only known when it runs.
    static ReportDefinition load(const QString &path);

    // The definitions in dir whose file name starts with codePrefix, sorted by code.
    // Without problems, any file that cannot be read throws kdr::Exception listing every
    // such file. With problems, those messages are appended there instead and the
    // readable definitions are still returned.
    static QList<ReportDefinition> listDirectory(const QString &dir, const QString &codePrefix,
                                                 QStringList *problems = nullptr);

    // The parameter names (":NAME" without the colon) in order of first appearance, once
    // each. Text in string literals, quoted identifiers and comments does not count, nor
    // a PostgreSQL "::type" cast.
    static QStringList parameterNames(const QString &sql);

    QString code() const { return m_code; }
    // Title, description, column heads, group headers and footers and the unapplied filters'
    // names come in the language Translations::language() names when the file has texts for
    // it ("texts": {"en": {...}}), else as the file's Portuguese gives them.
    QString title() const { return m_title; }
    QString description() const { return m_description; }
    QString filePath() const { return m_filePath; }
    Orientation orientation() const { return m_orientation; }

    // The query for this engine, by the dialect rule (db/dialect.h).
    QString sqlFor(QSqlDriver::DbmsType engine) const;
    const QHash<QString, QString> &sqlTexts() const { return m_sql; }

    const QList<ReportColumn> &columns() const { return m_columns; }
    const QList<ReportGroup> &groups() const { return m_groups; }
    // Fields summed per group and at the end; each is a number column.
    const QStringList &totals() const { return m_totals; }
    // Whether group and final total lines show how many rows they cover.
    bool showsCount() const { return m_count; }

    const QList<ReportUnappliedFilter> &notApplied() const { return m_notApplied; }

    // The columns of a flat file, where every row carries its groups: the group fields that
    // are no column (outermost first, as text, headed by their labels), then the columns.
    QList<ReportColumn> flatColumns() const;

    // Every field the layout reads from the result: columns, then group fields.
    QStringList fieldsUsed() const;

private:
    QString m_filePath;
    QString m_code;
    QString m_title;
    QString m_description;
    Orientation m_orientation = Orientation::Portrait;
    QHash<QString, QString> m_sql;
    QList<ReportColumn> m_columns;
    QList<ReportGroup> m_groups;
    QStringList m_totals;
    bool m_count = false;
    QList<ReportUnappliedFilter> m_notApplied;

    friend class ReportDefinitionReader;
};

} // namespace kdr
