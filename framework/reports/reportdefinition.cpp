/*
 * Loads report definitions from JSON files, refuses those that break its rules, and answers what a
 * loaded one needs: the SQL for an engine, the columns of a flat file, the fields it uses. load()
 * gives the file to a reader that fills one definition section by section and throws at the first
 * mistake, so a caller gets a complete definition or an exception. The sections depend on their
 * order: totals are looked up among the columns, filters not applied are searched for in the SQL
 * texts, and translations come last because they overwrite earlier texts. listDirectory() loads a
 * folder this way, gathers the messages of the files that failed and sorts the others by code.
 */
#include "reports/reportdefinition.h"

#include "core/boundedfile.h"
#include "core/exception.h"
#include "core/translations.h"
#include "db/dialect.h"
#include "db/sqlparameters.h"
#include "reports/reportlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace kdr {

namespace {

// The names accepted under "sql", compared with exact case. They become the keys of the map that
// Dialect::pick chooses from, so a name added here has to mean something there as well.
const QStringList kDialectKeys = {QStringLiteral("SQL"), QStringLiteral("SQL_IB"),
                                  QStringLiteral("SQL_ORACLE"), QStringLiteral("SQL_MSSQL")};

// Line and column of a byte offset, for a message a person can act on.
QString positionText(const QByteArray &data, int offset)
{
    int line = 1;
    int column = 1;
    // Also stops at the end of the data, so an offset beyond it gives the last position.
    for (int i = 0; i < offset && i < data.size(); ++i) {
        if (data[i] == '\n') {
            ++line;
            column = 1;
        } else if ((data[i] & 0xC0) != 0x80) {
            // A byte of the form 10xxxxxx continues a UTF-8 character and is not counted: "ç"
            // takes two bytes but moves the column by one, so the number matches what an editor
            // shows.
            ++column;
        }
    }
    return QStringLiteral("linha %1, coluna %2 (posição %3)").arg(line).arg(column).arg(offset);
}

} // namespace

// Turns the JSON of one file into a checked definition; every complaint names the file.
class ReportDefinitionReader
{
public:
    explicit ReportDefinitionReader(QString path) : m_path(std::move(path)) {}

    // Fills m_def by appending and inserting, so a reader serves one file and one call.
    ReportDefinition read()
    {
        m_def.m_filePath = m_path;
        const QJsonObject root = parse(readFile());
        checkKeys(root, {"code", "title", "description", "orientation", "sql", "columns",
                         "groupBy", "totals", "count", "notApplied", "texts"},
                  QStringLiteral("na raiz"));
        m_def.m_code = requiredString(root, "code", QStringLiteral("na raiz"));
        m_def.m_title = requiredString(root, "title", QStringLiteral("na raiz"));
        m_def.m_description = root.value(QLatin1String("description")).toString();
        // Needs the code just read; a misnamed file is refused before its sections are looked at.
        checkCodeMatchesFileName();
        readOrientation(root);
        readSql(root);
        readColumns(root);
        readGroups(root);
        readTotals(root);
        readCount(root);
        readNotApplied(root);
        // Stays last: it checks the translations against the columns, groups and filters read
        // above and then overwrites their texts.
        readTexts(root);
        return m_def;
    }

private:
    // Callers pass a fragment without a final full stop, as the sentence around it is built here.
    // Since it does not return, they carry on below it as if the check had passed. Both texts go
    // in through one arg() call, so a "%2" inside the path is not taken for a placeholder.
    [[noreturn]] void fail(const QString &what) const
    {
        throw Exception(QStringLiteral("O arquivo de relatório %1 está incorreto: %2. "
                                       "Corrija o arquivo ou restaure a versão instalada.")
                            .arg(QDir::toNativeSeparators(m_path), what));
    }

    QByteArray readFile() const
    {
        return readBoundedFile(m_path, ReportDefinition::maxFileBytes,
                               QCoreApplication::translate("kdr::ReportDefinition", "arquivo de relatório"));
    }

    QJsonObject parse(const QByteArray &data) const
    {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
        if (error.error != QJsonParseError::NoError) {
            // The parser reports a byte offset, which positionText turns into a line and column.
            fail(QStringLiteral("o JSON é inválido em %1: %2")
                     .arg(positionText(data, error.offset), error.errorString()));
        }
        // A file holding just "[]" is valid JSON but has no named fields to read.
        if (!doc.isObject())
            fail(QStringLiteral("o conteúdo deve ser um objeto JSON ({ ... })"));
        return doc.object();
    }

    // Refusing unknown names catches a misspelt optional field: "total" instead of "totals" would
    // otherwise drop the totals without a word.
    void checkKeys(const QJsonObject &object, std::initializer_list<const char *> known,
                   const QString &where) const
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            const bool ok = std::any_of(known.begin(), known.end(), [&](const char *k) {
                return it.key() == QLatin1String(k);
            });
            if (!ok)
                fail(QStringLiteral("o campo \"%1\" %2 não é conhecido").arg(it.key(), where));
        }
    }

    QString requiredString(const QJsonObject &object, const char *key, const QString &where) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        // Told apart from a wrong value, so the message says whether to add the field or correct
        // it. A JSON null counts as present and fails the next check.
        if (value.isUndefined())
            fail(QStringLiteral("falta o campo \"%1\" %2").arg(QLatin1String(key), where));
        if (!value.isString() || value.toString().trimmed().isEmpty())
            fail(QStringLiteral("o campo \"%1\" %2 deve ser um texto não vazio")
                     .arg(QLatin1String(key), where));
        // Spaces around the text are dropped: " VENDAS " is kept as "VENDAS", while a text of
        // spaces was refused above.
        return value.toString().trimmed();
    }

    void checkCodeMatchesFileName() const
    {
        const QString base = QFileInfo(m_path).completeBaseName();
        // Case is ignored, so code "VENDAS01" fits vendas01.json. listDirectory relies on this
        // rule: it filters by the start of the file name and takes that for the start of the code.
        if (base.compare(m_def.m_code, Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("o código \"%1\" não corresponde ao nome do arquivo (%2.json)")
                     .arg(m_def.m_code, base));
    }

    void readOrientation(const QJsonObject &root)
    {
        const QJsonValue value = root.value(QLatin1String("orientation"));
        // Without the field the definition keeps its default orientation.
        if (value.isUndefined())
            return;
        // A value that is not a text becomes an empty string here and so ends in the failure
        // below.
        const QString text = value.toString();
        if (text == QLatin1String("portrait"))
            m_def.m_orientation = ReportDefinition::Orientation::Portrait;
        else if (text == QLatin1String("landscape"))
            m_def.m_orientation = ReportDefinition::Orientation::Landscape;
        else
            fail(QStringLiteral("\"orientation\" deve ser \"portrait\" ou \"landscape\""));
    }

    // A dialect text is an array of lines (or one string); the lines are joined by newlines
    // so that a -- comment ends where its line ends.
    QString sqlText(const QJsonValue &value, const QString &key) const
    {
        // A single string is taken as it is, line breaks included.
        if (value.isString())
            return value.toString();
        if (!value.isArray())
            fail(QStringLiteral("\"sql.%1\" deve ser uma lista de linhas de texto").arg(key));
        QStringList lines;
        for (const QJsonValue &line : value.toArray()) {
            if (!line.isString())
                fail(QStringLiteral("\"sql.%1\" deve conter apenas textos").arg(key));
            lines.append(line.toString());
        }
        return lines.join(u'\n');
    }

    void readSql(const QJsonObject &root)
    {
        const QJsonValue value = root.value(QLatin1String("sql"));
        if (value.isUndefined())
            fail(QStringLiteral("falta o campo \"sql\""));
        if (!value.isObject())
            fail(QStringLiteral("\"sql\" deve ser um objeto com os textos \"SQL\", \"SQL_IB\", "
                                "\"SQL_ORACLE\" e \"SQL_MSSQL\""));
        const QJsonObject sql = value.toObject();
        // Checked here and not through checkKeys, so that the message can list the dialect names
        // to use.
        for (auto it = sql.begin(); it != sql.end(); ++it) {
            if (!kDialectKeys.contains(it.key()))
                fail(QStringLiteral("\"sql.%1\" não é um dialeto conhecido (use SQL, SQL_IB, "
                                    "SQL_ORACLE ou SQL_MSSQL)")
                         .arg(it.key()));
            m_def.m_sql.insert(it.key(), sqlText(it.value(), it.key()));
        }
        // An absent text, one of blanks and an empty list of lines are refused alike. The other
        // dialects may be left out.
        if (m_def.m_sql.value(QStringLiteral("SQL")).trimmed().isEmpty())
            fail(QStringLiteral("falta o texto \"sql.SQL\", usado por todo banco sem texto próprio"));
    }

    // Answers false for an unknown word and leaves the output as it was; the caller words the
    // complaint. Case matters, so "Left" is refused.
    static bool parseAlignment(const QString &text, Qt::Alignment *alignment)
    {
        if (text == QLatin1String("left"))
            *alignment = Qt::AlignLeft;
        else if (text == QLatin1String("right"))
            *alignment = Qt::AlignRight;
        else if (text == QLatin1String("center"))
            *alignment = Qt::AlignHCenter;
        else
            return false;
        return true;
    }

    // Works as parseAlignment does: an exact match sets the output, another word gives false.
    static bool parseFormat(const QString &text, ReportColumn::Format *format)
    {
        if (text == QLatin1String("text"))
            *format = ReportColumn::Format::Text;
        else if (text == QLatin1String("date"))
            *format = ReportColumn::Format::Date;
        else if (text == QLatin1String("datetime"))
            *format = ReportColumn::Format::DateTime;
        else if (text == QLatin1String("number"))
            *format = ReportColumn::Format::Number;
        else
            return false;
        return true;
    }

    // A number counts characters of the body font; a text "25mm" gives millimetres.
    void readWidth(const QJsonValue &value, ReportColumn &column, const QString &where) const
    {
        // An absent width keeps the default of ReportColumn, unit included.
        if (value.isUndefined())
            return;
        // The number 12 means 12 characters, the text "12" the same, and "25mm" loses its last two
        // letters and means 25 millimetres. A boolean or an object leaves ok false and is refused.
        bool ok = value.isDouble();
        double width = value.toDouble();
        column.unit = ReportColumn::Unit::Characters;
        if (value.isString()) {
            QString text = value.toString().trimmed();
            if (text.endsWith(QLatin1String("mm"))) {
                column.unit = ReportColumn::Unit::Millimetres;
                text.chop(2);
            }
            width = text.trimmed().toDouble(&ok);
        }
        if (!ok || width <= 0)
            fail(QStringLiteral("\"width\" %1 deve ser um número positivo de caracteres ou um "
                                "texto como \"25mm\"")
                     .arg(where));
        column.width = width;
    }

    ReportColumn readColumn(const QJsonValue &value, int index) const
    {
        // Messages count from 1, so index 0 is "coluna 1" to the person correcting the file.
        const QString where = QStringLiteral("na coluna %1").arg(index + 1);
        if (!value.isObject())
            fail(QStringLiteral("a coluna %1 deve ser um objeto").arg(index + 1));
        const QJsonObject object = value.toObject();
        checkKeys(object, {"field", "label", "width", "align", "format", "decimals"}, where);
        ReportColumn column;
        column.field = requiredString(object, "field", where);
        // Without a label the field name heads the column.
        column.label = object.value(QLatin1String("label")).toString(column.field);
        readWidth(object.value(QLatin1String("width")), column, where);
        const QString format = object.value(QLatin1String("format")).toString(QStringLiteral("text"));
        if (!parseFormat(format, &column.format))
            fail(QStringLiteral("\"format\" %1 deve ser text, date, datetime ou number").arg(where));
        const QJsonValue decimals = object.value(QLatin1String("decimals"));
        if (!decimals.isUndefined()) {
            // toInt gives the -1 for a number that is not whole, so 2.5 fails the range test along
            // with -3 and 7.
            const int d = decimals.toInt(-1);
            if (!decimals.isDouble() || d < 0 || d > 6)
                fail(QStringLiteral("\"decimals\" %1 deve ser um inteiro de 0 a 6").arg(where));
            column.decimals = d;
        }
        // Numbers go to the right and the rest to the left unless "align" says otherwise. The
        // format must be known by now, and the explicit value is read afterwards so that it wins.
        column.alignment = column.format == ReportColumn::Format::Number ? Qt::AlignRight
                                                                        : Qt::AlignLeft;
        const QJsonValue align = object.value(QLatin1String("align"));
        if (!align.isUndefined() && !parseAlignment(align.toString(), &column.alignment))
            fail(QStringLiteral("\"align\" %1 deve ser left, right ou center").arg(where));
        return column;
    }

    void readColumns(const QJsonObject &root)
    {
        const QJsonValue value = root.value(QLatin1String("columns"));
        if (value.isUndefined())
            fail(QStringLiteral("falta o campo \"columns\""));
        if (!value.isArray() || value.toArray().isEmpty())
            fail(QStringLiteral("\"columns\" deve ser uma lista com ao menos uma coluna"));
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i) {
            const ReportColumn column = readColumn(array.at(i), i);
            // A field may appear once, ignoring case: totals and translations find a column by its
            // field name and stop at the first match, so a second "valor" after "VALOR" could not
            // be reached.
            for (const ReportColumn &other : std::as_const(m_def.m_columns)) {
                if (other.field.compare(column.field, Qt::CaseInsensitive) == 0)
                    fail(QStringLiteral("o campo %1 aparece em duas colunas").arg(column.field));
            }
            m_def.m_columns.append(column);
        }
    }

    QStringList fieldList(const QJsonValue &value, const QString &what) const
    {
        // An absent value is not an array and fails too, which makes "fields" and "parameters"
        // obligatory. readTotals allows absence by returning before it calls this.
        if (!value.isArray() || value.toArray().isEmpty())
            fail(QStringLiteral("%1 deve ser uma lista de nomes de campo").arg(what));
        QStringList fields;
        for (const QJsonValue &field : value.toArray()) {
            if (!field.isString() || field.toString().trimmed().isEmpty())
                fail(QStringLiteral("%1 deve conter apenas nomes de campo").arg(what));
            fields.append(field.toString().trimmed());
        }
        return fields;
    }

    // The column heads of the group fields in flat files: one per field, the field's name
    // where none is given.
    QStringList groupLabels(const QJsonValue &value, const QStringList &fields, const QString &where,
                            QStringList labels = {})
    {
        // The first reading starts from the field names, a translation from the labels already
        // there, so naming one field leaves the others alone. Fields UF and CIDADE with {"UF":
        // "Estado"} give "Estado" and "CIDADE"; a later {"CIDADE": "City"} gives "Estado" and
        // "City".
        if (labels.isEmpty())
            labels = fields;
        if (value.isUndefined())
            return labels;
        if (!value.isObject())
            fail(QStringLiteral("\"labels\" %1 deve ser um objeto de campo e título").arg(where));
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // The position in fields is also the position in labels, so the two lists stay the
            // same length. The match is exact: "uf" does not find "UF".
            const qsizetype i = fields.indexOf(it.key(), 0);
            if (i < 0 || !it.value().isString() || it.value().toString().trimmed().isEmpty())
                fail(QStringLiteral("\"labels\" %1: %2 deve ser um dos \"fields\", com um título em texto")
                         .arg(where, it.key()));
            labels[i] = it.value().toString();
        }
        return labels;
    }

    void readGroups(const QJsonObject &root)
    {
        const QJsonValue value = root.value(QLatin1String("groupBy"));
        // A report without groups is valid and leaves the list empty.
        if (value.isUndefined())
            return;
        if (!value.isArray())
            fail(QStringLiteral("\"groupBy\" deve ser uma lista de níveis de grupo"));
        const QJsonArray levels = value.toArray();
        for (int i = 0; i < levels.size(); ++i) {
            const QString where = QStringLiteral("no nível de grupo %1").arg(i + 1);
            if (!levels.at(i).isObject())
                fail(QStringLiteral("o nível de grupo %1 deve ser um objeto com \"fields\"").arg(i + 1));
            const QJsonObject level = levels.at(i).toObject();
            checkKeys(level, {"fields", "header", "footer", "labels"}, where);
            ReportGroup group;
            // Read before the labels, which are matched against these fields.
            group.fields = fieldList(level.value(QLatin1String("fields")),
                                     QStringLiteral("\"fields\" %1").arg(where));
            // An absent header or footer is empty. Either may hold marks such as {NOME}, whose
            // fields fieldsUsed collects.
            group.header = level.value(QLatin1String("header")).toString();
            group.footer = level.value(QLatin1String("footer")).toString();
            group.labels = groupLabels(level.value(QLatin1String("labels")), group.fields, where);
            m_def.m_groups.append(group);
        }
    }

    void readTotals(const QJsonObject &root)
    {
        const QJsonValue value = root.value(QLatin1String("totals"));
        if (value.isUndefined())
            return;
        // The names stay as written here: a total "valor" is accepted for the column "VALOR" but
        // keeps its own spelling, so later comparisons must ignore case too.
        m_def.m_totals = fieldList(value, QStringLiteral("\"totals\""));
        for (const QString &field : std::as_const(m_def.m_totals)) {
            // Searches the columns read before, so readTotals has to run after readColumns.
            const auto column = std::find_if(m_def.m_columns.cbegin(), m_def.m_columns.cend(),
                                             [&](const ReportColumn &c) {
                                                 return c.field.compare(field, Qt::CaseInsensitive) == 0;
                                             });
            if (column == m_def.m_columns.cend())
                fail(QStringLiteral("o total %1 não é uma das colunas").arg(field));
            // A text or date column cannot be a total, so the mistake shows on loading and not
            // when the report runs.
            if (column->format != ReportColumn::Format::Number)
                fail(QStringLiteral("o total %1 deve ser uma coluna de formato number").arg(field));
        }
    }

    void readCount(const QJsonObject &root)
    {
        const QJsonValue value = root.value(QLatin1String("count"));
        if (value.isUndefined())
            return;
        // Strictly a boolean: 1 and "true" are refused.
        if (!value.isBool())
            fail(QStringLiteral("\"count\" deve ser true ou false"));
        m_def.m_count = value.toBool();
    }

    // A filter said not to be applied must be so in every text, or the page would lie.
    void readNotApplied(const QJsonObject &root)
    {
        const QJsonValue value = root.value(QLatin1String("notApplied"));
        if (value.isUndefined())
            return;
        if (!value.isArray())
            fail(QStringLiteral("\"notApplied\" deve ser uma lista de objetos com \"filter\" e \"parameters\""));
        const QJsonArray entries = value.toArray();
        for (int i = 0; i < entries.size(); ++i) {
            const QString where = QStringLiteral("no filtro não aplicado %1").arg(i + 1);
            if (!entries.at(i).isObject())
                fail(QStringLiteral("o filtro não aplicado %1 deve ser um objeto com \"filter\" e \"parameters\"").arg(i + 1));
            const QJsonObject entry = entries.at(i).toObject();
            checkKeys(entry, {"filter", "parameters"}, where);
            ReportUnappliedFilter filter;
            filter.filter = requiredString(entry, "filter", where);
            filter.parameters = fieldList(entry.value(QLatin1String("parameters")), QStringLiteral("\"parameters\" %1").arg(where));
            // Which text runs depends on the engine, so each one is searched. If the parameter is
            // VEND and just SQL_ORACLE uses :vend, the file is refused for every engine. This
            // needs readSql to have run.
            for (auto text = m_def.m_sql.cbegin(); text != m_def.m_sql.cend(); ++text) {
                const QStringList used = ReportDefinition::parameterNames(text.value());
                for (const QString &name : std::as_const(filter.parameters)) {
                    if (used.contains(name, Qt::CaseInsensitive))
                        fail(QStringLiteral("o filtro \"%1\" é dado como não aplicado, mas o texto %2 usa :%3")
                                 .arg(filter.filter, text.key(), name));
                }
            }
            m_def.m_notApplied.append(filter);
        }
    }

    // An absent text comes back empty, which readLanguage takes as "keep the Portuguese one".
    QString textIn(const QJsonObject &object, const char *key, const QString &where) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isString())
            fail(QStringLiteral("o campo \"%1\" %2 deve ser um texto").arg(QLatin1String(key), where));
        return value.toString();
    }

    // The texts of every language are checked, so a mistake in one shows in any language; only
    // the host's language's replace the Portuguese ones.
    void readTexts(const QJsonObject &root)
    {
        const QJsonValue value = root.value(QLatin1String("texts"));
        if (value.isUndefined())
            return;
        if (!value.isObject())
            fail(QStringLiteral("\"texts\" deve ser um objeto com um objeto por idioma, como {\"en\": {...}}"));
        // Keeps the part before the underscore, so "en_US" looks for "en" and "pt_BR" for "pt". A
        // key written "en_US" in the file is checked but would not be chosen.
        const QString wanted = Translations::language().section(QLatin1Char('_'), 0, 0);
        const QJsonObject languages = value.toObject();
        for (auto it = languages.begin(); it != languages.end(); ++it) {
            const QString where = QStringLiteral("em \"texts\".\"%1\"").arg(it.key());
            if (!it.value().isObject())
                fail(QStringLiteral("%1 deve ser um objeto").arg(where));
            readLanguage(it.value().toObject(), where, it.key() == wanted);
        }
    }

    // Works in two passes: the checks run for each language, and the second half, after the test
    // of use, writes into the definition. A change to the first half affects files in every
    // language.
    void readLanguage(const QJsonObject &texts, const QString &where, bool use)
    {
        checkKeys(texts, {"title", "description", "columns", "groupBy", "notApplied", "values"}, where);
        const QString title = textIn(texts, "title", where);
        const QString description = textIn(texts, "description", where);
        const QJsonObject columns = texts.value(QLatin1String("columns")).toObject();
        const QJsonObject values = texts.value(QLatin1String("values")).toObject();
        // Both objects are keyed by column field, so one loop checks them. The second half uses
        // columnIndex as a list index without testing it again, which is sound because an unknown
        // field fails here.
        for (const QJsonObject *byField : {&columns, &values}) {
            for (auto it = byField->begin(); it != byField->end(); ++it) {
                if (columnIndex(it.key()) < 0)
                    fail(QStringLiteral("%1 nomeia o campo %2, que não é uma das colunas").arg(where, it.key()));
            }
        }
        const QJsonArray groups = texts.value(QLatin1String("groupBy")).toArray();
        // Levels are matched by position. Fewer than the report has is fine, and the remaining
        // levels keep their texts; more would index past the end of m_groups below.
        if (groups.size() > m_def.m_groups.size())
            fail(QStringLiteral("%1 tem mais níveis de grupo que \"groupBy\"").arg(where));
        const QJsonArray notApplied = texts.value(QLatin1String("notApplied")).toArray();
        if (notApplied.size() > m_def.m_notApplied.size())
            fail(QStringLiteral("%1 tem mais filtros não aplicados que \"notApplied\"").arg(where));
        for (int i = 0; i < groups.size(); ++i) {
            const QJsonValue labels = groups.at(i).toObject().value(QLatin1String("labels"));
            // Called for its checks alone; the result is dropped, and the labels are set in the
            // second half if this language is in use.
            if (!labels.isUndefined())
                groupLabels(labels, m_def.m_groups[i].fields, where, m_def.m_groups[i].labels);
        }
        if (!use)
            return;
        // A blank title leaves the Portuguese one, as a report must have a title.
        if (!title.trimmed().isEmpty())
            m_def.m_title = title.trimmed();
        if (!description.isEmpty())
            m_def.m_description = description;
        for (auto it = columns.begin(); it != columns.end(); ++it)
            m_def.m_columns[columnIndex(it.key())].label = it.value().toString();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QJsonObject shown = it.value().toObject();
            // Maps a value to the text shown for it: {"STATUS": {"A": "Active"}} stores "Active"
            // under "A" in the column STATUS. The reference stays good during the loop because
            // m_columns does not change size.
            QHash<QString, QString> &map = m_def.m_columns[columnIndex(it.key())].shownValues;
            for (auto v = shown.begin(); v != shown.end(); ++v)
                map.insert(v.key(), v.value().toString());
        }
        for (int i = 0; i < groups.size(); ++i) {
            const QJsonObject level = groups.at(i).toObject();
            if (level.contains(QLatin1String("labels")))
                m_def.m_groups[i].labels = groupLabels(level.value(QLatin1String("labels")), m_def.m_groups[i].fields,
                                                       where, m_def.m_groups[i].labels);
            // Tests for presence, not for content: an absent header keeps the Portuguese one,
            // while an empty one removes it. The title and description differ, as an empty text
            // there changes nothing.
            if (level.contains(QLatin1String("header")))
                m_def.m_groups[i].header = level.value(QLatin1String("header")).toString();
            if (level.contains(QLatin1String("footer")))
                m_def.m_groups[i].footer = level.value(QLatin1String("footer")).toString();
        }
        for (int i = 0; i < notApplied.size(); ++i) {
            // Entries go by position too, so a translator can write "" to pass over one and still
            // reach the next. Just the filter's name changes; its parameters stay.
            if (!notApplied.at(i).toString().trimmed().isEmpty())
                m_def.m_notApplied[i].filter = notApplied.at(i).toString().trimmed();
        }
    }

    // Answers the position of the column with this field, ignoring case, or -1. Fields are unique
    // among the columns, so the first match is the one meant.
    int columnIndex(const QString &field) const
    {
        for (int i = 0; i < m_def.m_columns.size(); ++i) {
            if (m_def.m_columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QString m_path;
    ReportDefinition m_def;
};

ReportDefinition ReportDefinition::load(const QString &path)
{
    // An incorrect file throws out of here, so the log line below is written for definitions that
    // were accepted.
    ReportDefinition def = ReportDefinitionReader(path).read();
    qCDebug(lcReports) << "definition read" << def.code() << path;
    return def;
}

QList<ReportDefinition> ReportDefinition::listDirectory(const QString &dir,
                                                        const QString &codePrefix,
                                                        QStringList *problems)
{
    const QDir directory(dir);
    // A missing folder throws even when the caller passed a problems list, which is for single
    // files that fail.
    if (!directory.exists()) {
        throw Exception(QStringLiteral("A pasta de relatórios %1 não existe. Verifique a "
                                       "instalação ou a configuração da pasta de relatórios.")
                            .arg(QDir::toNativeSeparators(dir)));
    }
    QList<ReportDefinition> found;
    QStringList failures;
    // The prefix and the extension are compared as text, never as a name pattern: a pattern
    // is compiled into a regular expression at every listing, which took as long as reading
    // one of the definitions each time a report screen opened.
    const QStringList files = directory.entryList(QDir::Files);
    for (const QString &name : files) {
        // The extension and prefix are tested without regard to case, and an empty prefix lets
        // every .json file through. Skipping by name spares opening files of other reports.
        if (!name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) || !name.startsWith(codePrefix, Qt::CaseInsensitive))
            continue;
        try {
            found.append(load(directory.filePath(name)));
        } catch (const Exception &e) {
            // One bad file does not stop the listing; its message is kept and the loop goes on to
            // the next.
            qCWarning(lcReports) << "definition not read:" << e.message();
            failures.append(e.message());
        }
    }
    if (!failures.isEmpty()) {
        // Without a problems list one bad file makes the whole call fail, but only after the loop,
        // so the exception names all the bad files at once. With a list, the messages are added to
        // what it already holds and the good definitions are returned.
        if (!problems)
            throw Exception(failures.join(u'\n'));
        problems->append(failures);
    }
    std::sort(found.begin(), found.end(), [](const ReportDefinition &a, const ReportDefinition &b) {
        // Compares codes with case, so "B1" comes before "a1".
        return a.code() < b.code();
    });
    return found;
}

QStringList ReportDefinition::parameterNames(const QString &sql)
{
    return SqlParameters::names(sql);
}

QString ReportDefinition::sqlFor(QSqlDriver::DbmsType engine) const
{
    // Gets the whole map. In a definition read from a file the text "SQL" is present, since
    // readSql insists on it for engines without their own.
    return Dialect::pick(engine, m_sql);
}

// Flat files have no group headers, so the group fields become leading columns. Groups by UF and
// then CIDADE, with columns CLIENTE, CIDADE and VALOR, give UF, CLIENTE, CIDADE, VALOR: CIDADE is
// a column already and is not repeated.
QList<ReportColumn> ReportDefinition::flatColumns() const
{
    QList<ReportColumn> flat;
    const auto isColumn = [this](const QString &field) {
        return std::any_of(m_columns.cbegin(), m_columns.cend(), [&](const ReportColumn &c) {
            return c.field.compare(field, Qt::CaseInsensitive) == 0;
        });
    };
    for (const ReportGroup &group : m_groups) {
        for (int i = 0; i < group.fields.size(); ++i) {
            const QString &field = group.fields.at(i);
            // A field grouped at two levels appears once, under the label of the first.
            const bool taken = std::any_of(flat.cbegin(), flat.cend(), [&](const ReportColumn &c) {
                return c.field.compare(field, Qt::CaseInsensitive) == 0;
            });
            if (taken || isColumn(field))
                continue;
            // A group gives a field and a label and nothing more, so the format, width and
            // alignment stay at the defaults of ReportColumn.
            ReportColumn column;
            column.field = field;
            column.label = group.labels.value(i, field);
            flat.append(column);
        }
    }
    return flat + m_columns;
}

QStringList ReportDefinition::fieldsUsed() const
{
    QStringList fields;
    // Adds a field unless it is there in another case, so the first spelling met is kept: after
    // "VALOR", "valor" changes nothing.
    auto add = [&fields](const QString &field) {
        for (const QString &f : std::as_const(fields)) {
            if (f.compare(field, Qt::CaseInsensitive) == 0)
                return;
        }
        fields.append(field);
    };
    for (const ReportColumn &column : m_columns)
        add(column.field);
    // Finds names in braces that start with a letter or underscore: "{TOTAL_1}" is a mark, "{1A}"
    // is not and stays plain text. Being static, the expression is built once.
    static const QRegularExpression mark(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_$]*)\\}"));
    for (const ReportGroup &group : m_groups) {
        for (const QString &field : group.fields)
            add(field);
        for (const QString &text : {group.header, group.footer}) {
            // A header "Cliente {NOME}" adds NOME even if it is neither a column nor a group
            // field, so the list covers fields that appear in texts alone.
            for (const QRegularExpressionMatch &m : mark.globalMatch(text))
                add(m.captured(1));
        }
    }
    return fields;
}

} // namespace kdr
