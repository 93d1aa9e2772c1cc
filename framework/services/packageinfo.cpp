/*
 * Reads the JSON description embedded between two markers in a module's library file, without
 * loading the library, and turns it into a PackageInfo; toJson and frame go the other way.
 * readFromFile gets the marked text through scanFile and findFrame, then hands it to fromJson,
 * which checks each field as it fills the result. Faults in the document are thrown as clauses
 * that name no file, and readFromFile wraps them into a full message with the path.
 */
#include "services/packageinfo.h"

#include "core/exception.h"
#include "core/translations.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kdr {

namespace {

// frame() writes the same pair that findFrame looks for, so both sides change together.
const QByteArray beginMarker = QByteArrayLiteral(KDR_PACKAGE_INFO_BEGIN);
const QByteArray endMarker = QByteArrayLiteral(KDR_PACKAGE_INFO_END);

// Unterminated means a begin marker was seen but no text was accepted after it, NoFrame that there
// was no begin marker at all.
enum class FrameSearch { Found, NoFrame, Unterminated };

// The first marked text without a NUL in it: any other copy of the begin marker in the file
// (a reader linked into the module, say) is followed by the end of its string, not by a document.
FrameSearch findFrame(const QByteArray &bytes, QByteArray *json)
{
    bool sawBegin = false;
    // Goes on one byte past the last begin marker, not past its end marker, so a real frame lying
    // between a stray begin marker and the first end marker is still found.
    for (qsizetype at = bytes.indexOf(beginMarker); at >= 0; at = bytes.indexOf(beginMarker, at + 1)) {
        sawBegin = true;
        const qsizetype start = at + beginMarker.size();
        // If no end marker follows this begin marker, none follows a later one either, so the
        // search can stop.
        const qsizetype end = bytes.indexOf(endMarker, start);
        if (end < 0)
            break;
        // mid copies the bytes, so the result outlives the file mapping that bytes may point into.
        const QByteArray candidate = bytes.mid(start, end - start);
        // With a stray marker at 100 and the frame at 900, the text from 100 runs over the stray
        // string's closing NUL and is skipped; the turn at 900 gives the document.
        if (candidate.contains('\0'))
            continue;
        *json = candidate;
        return FrameSearch::Found;
    }
    return sawBegin ? FrameSearch::Unterminated : FrameSearch::NoFrame;
}

// Messages show the absolute path, since a relative one says nothing without the working
// directory.
QString shown(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

FrameSearch scanFile(const QString &path, QByteArray *json)
{
    QFile file(path);
    if (!file.exists())
        throw Exception(QStringLiteral("O arquivo de módulo \"%1\" não existe. Verifique o caminho informado na lista "
                                       "de módulos.")
                            .arg(shown(path)));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("O arquivo de módulo \"%1\" não pôde ser lido (%2). Verifique se ele existe e "
                                       "se você tem permissão de leitura.")
                            .arg(shown(path), file.errorString()));
    // An empty file has no bytes to map or search, so it counts as a file without a frame.
    if (file.size() == 0)
        return FrameSearch::NoFrame;
    // Scanned in place where the file maps: module files of debug builds are large.
    if (const uchar *mapped = file.map(0, file.size()))
        return findFrame(QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size()), json);
    // Reached when the file cannot be mapped: the whole content is read into memory instead.
    return findFrame(file.readAll(), json);
}

// Starts in lower case because readFromFile puts it after a colon in its own sentence.
QString typeError(const QString &key, const QString &expected)
{
    return QStringLiteral("o campo \"%1\" deve ser %2.").arg(key, expected);
}

// An absent optional field gives an empty string, but one present with another type, JSON null
// included, throws even when optional. A required text must hold more than blanks; it is returned
// untrimmed.
QString stringField(const QJsonObject &o, const QString &key, bool required)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() && !required)
        return {};
    if (!v.isString() || (required && v.toString().trimmed().isEmpty()))
        throw Exception(typeError(key, QStringLiteral("um texto não vazio")));
    return v.toString();
}

// An absent list reads as an empty one; a present value that is no list, null included, throws.
QJsonArray arrayField(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return {};
    if (!v.isArray())
        throw Exception(typeError(key, QStringLiteral("uma lista")));
    return v.toArray();
}

QJsonObject objectItem(const QJsonValue &v, const QString &key, qsizetype index)
{
    // Messages count from one: index 0 is reported as item 1.
    if (!v.isObject())
        throw Exception(QStringLiteral("o item %1 de \"%2\" deve ser um objeto.").arg(index + 1).arg(key));
    return v.toObject();
}

// A caption per language ("captions": {"en": ...}) names the module or the screen in the
// host's language; the Portuguese "caption" serves any other.
QString captionOf(const QJsonObject &o)
{
    // Read first, so a "caption" of the wrong type throws even where a localised one would be
    // used.
    const QString portuguese = stringField(o, QStringLiteral("caption"), false);
    // Keeps only the language part: "pt_BR" looks up "pt".
    const QString lang = Translations::language().section(QLatin1Char('_'), 0, 0);
    // A missing "captions", or one that is not an object, becomes an empty object here and falls
    // through to the Portuguese text without an error.
    const QJsonValue localised = o.value(QStringLiteral("captions")).toObject().value(lang);
    if (localised.isString() && !localised.toString().isEmpty())
        return localised.toString();
    return portuguese;
}

void readScreens(const QJsonObject &doc, PackageInfo *info)
{
    const QJsonArray screens = arrayField(doc, QStringLiteral("screens"));
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QJsonObject s = objectItem(screens.at(i), QStringLiteral("screens"), i);
        const QString code = stringField(s, QStringLiteral("code"), true);
        const QString shown = captionOf(s);
        // A screen without a caption in either form shows its code.
        info->screens.append({code, shown.isEmpty() ? code : shown});
    }
}

void readRequires(const QJsonObject &doc, PackageInfo *info)
{
    for (const QJsonValue &v : arrayField(doc, QStringLiteral("requires"))) {
        if (!v.isString() || v.toString().isEmpty())
            throw Exception(typeError(QStringLiteral("requires"), QStringLiteral("uma lista de nomes de pacote")));
        info->requiredPackages.append(v.toString());
    }
}

void readUnits(const QJsonObject &doc, PackageInfo *info)
{
    const QJsonArray units = arrayField(doc, QStringLiteral("units"));
    for (qsizetype i = 0; i < units.size(); ++i) {
        const QJsonObject u = objectItem(units.at(i), QStringLiteral("units"), i);
        const QString name = stringField(u, QStringLiteral("name"), true);
        const QJsonValue main = u.value(QStringLiteral("main"));
        // Absent is allowed and counts as false below; a text such as "true" is refused rather
        // than read as false.
        if (!main.isUndefined() && !main.isBool())
            throw Exception(typeError(QStringLiteral("main"), QStringLiteral("true ou false")));
        if (main.toBool()) {
            // An empty mainUnit can stand for "none yet" because a unit's name is required and
            // never blank.
            if (!info->mainUnit.isEmpty())
                throw Exception(QStringLiteral("mais de uma unidade está marcada como principal (\"%1\" e \"%2\").")
                                    .arg(info->mainUnit, name));
            info->mainUnit = name;
        }
        info->units.append(name);
    }
}

// The field is optional, but when given it must look like a plain C identifier: "openScreen2"
// passes, "2open" and "ns::open" do not.
void readScreenOpenFunction(const QJsonObject &doc, PackageInfo *info)
{
    const QString key = QStringLiteral("screenOpenFunction");
    info->screenOpenFunction = stringField(doc, key, false);
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!info->screenOpenFunction.isEmpty() && !identifier.match(info->screenOpenFunction).hasMatch())
        throw Exception(typeError(key, QStringLiteral("o nome de uma função exportada")));
}

} // namespace

// Stops at the first fault by throwing, so a caller never gets a half-filled PackageInfo. Fields
// it does not know are ignored.
PackageInfo PackageInfo::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw Exception(QStringLiteral("o documento JSON está malformado (%1, na posição %2).")
                            .arg(error.errorString())
                            .arg(error.offset));
    // Valid JSON with a list at the top gets past the parser and is refused here.
    if (!doc.isObject())
        throw Exception(QStringLiteral("o documento deve ser um objeto JSON."));
    const QJsonObject o = doc.object();

    PackageInfo info;
    info.name = stringField(o, QStringLiteral("name"), true);
    info.caption = captionOf(o);
    // After this the caption is never empty, since name is required.
    if (info.caption.isEmpty())
        info.caption = info.name;
    info.version = stringField(o, QStringLiteral("version"), false);
    const QJsonValue runtimeOnly = o.value(QStringLiteral("runtimeOnly"));
    if (!runtimeOnly.isUndefined() && !runtimeOnly.isBool())
        throw Exception(typeError(QStringLiteral("runtimeOnly"), QStringLiteral("true ou false")));
    info.runtimeOnly = runtimeOnly.toBool();
    info.frameworkVersion = stringField(o, QStringLiteral("framework"), false);
    readScreens(o, &info);
    readRequires(o, &info);
    readUnits(o, &info);
    readScreenOpenFunction(o, &info);
    return info;
}

PackageInfo PackageInfo::readFromFile(const QString &libraryPath)
{
    QByteArray json;
    switch (scanFile(libraryPath, &json)) {
    case FrameSearch::Found:
        break;
    case FrameSearch::NoFrame:
        throw Exception(QStringLiteral("O arquivo \"%1\" não contém as informações de pacote de um módulo. Verifique se "
                                       "ele é um módulo do sistema (compilado com KDR_PACKAGE_INFO).")
                            .arg(shown(libraryPath)));
    case FrameSearch::Unterminated:
        throw Exception(QStringLiteral("As informações de pacote do arquivo \"%1\" estão incompletas (falta o marcador "
                                       "final). O arquivo pode estar truncado: compile ou copie o módulo de novo.")
                            .arg(shown(libraryPath)));
    }
    // Only the parsing is wrapped: the errors of scanFile and of the switch above already name the
    // file.
    try {
        return fromJson(json);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("As informações de pacote do arquivo \"%1\" são inválidas: %2 Corrija o "
                                       "KDR_PACKAGE_INFO do módulo e compile-o de novo.")
                            .arg(shown(libraryPath), e.message()));
    }
}

// Writes the captions already resolved for the language in use when they were read; the "captions"
// of other languages are not kept, so reading the result back gives the same caption in any
// language.
QByteArray PackageInfo::toJson() const
{
    QJsonArray screenList;
    for (const auto &[code, screenCaption] : screens)
        screenList.append(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("caption"), screenCaption}});
    QJsonArray unitList;
    for (const QString &unit : units) {
        QJsonObject u{{QStringLiteral("name"), unit}};
        // The main unit is stored by name, so its flag is worked out again here, and the other
        // units leave "main" out.
        if (unit == mainUnit)
            u.insert(QStringLiteral("main"), true);
        unitList.append(u);
    }
    QJsonObject o{{QStringLiteral("name"), name},
                  {QStringLiteral("caption"), caption},
                  {QStringLiteral("screens"), screenList},
                  {QStringLiteral("runtimeOnly"), runtimeOnly},
                  {QStringLiteral("requires"), QJsonArray::fromStringList(requiredPackages)},
                  {QStringLiteral("units"), unitList}};
    // Optional texts are left out when empty, which stringField reads back as empty.
    if (!version.isEmpty())
        o.insert(QStringLiteral("version"), version);
    if (!frameworkVersion.isEmpty())
        o.insert(QStringLiteral("framework"), frameworkVersion);
    if (!screenOpenFunction.isEmpty())
        o.insert(QStringLiteral("screenOpenFunction"), screenOpenFunction);
    // The writer escapes control characters, so the text holds no raw NUL, which findFrame would
    // take for a stray marker.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// json is not checked here: an end marker inside it would cut the text short on reading, and a NUL
// would make findFrame skip it.
QByteArray PackageInfo::frame(const QByteArray &json)
{
    return beginMarker + json + endMarker;
}

// A fixed list: nothing is looked up on disk or among the loaded modules.
QStringList availablePackages()
{
    return {QStringLiteral("Qt6Core"),
            QStringLiteral("Qt6Widgets"),
            QStringLiteral("Qt6Sql"),
            QStringLiteral("kdr.reports"),
            QStringLiteral("kdr.framework.vcl"),
            QStringLiteral("kdr.framework.forms"),
            QStringLiteral("kdr.framework.services"),
            QStringLiteral("kdr.framework.components")};
}

} // namespace kdr
