#include "headlessreport.h"

#include "Cli_kdr31570.h"
#include "Pkg_kdr31570.h"
#include "components/tdatebox.h"
#include "components/tlookupbutton.h"
#include "core/exception.h"
#include "services/hostcontext.h"
#include "vcl/application.h"
#include "vcl/interaction.h"
#include "vcl/stdctrls.h"
#include "vcl/tmaskedit.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQueue>
#include <QSet>

#include <optional>

namespace HeadlessReport {

namespace {

// Malformed filters file: what is wrong, naming the file.
struct BadFilters
{
    QString message;
};

// The user of a headless run: errors are kept, pickers answer from the filters file and
// refuse a key the list does not offer.
class ScriptedUser : public kdr::Interaction
{
public:
    QStringList errors;
    QQueue<QStringList> picks;

    void showError(const QString &text) override { errors << text; }
    bool pickList(QAbstractItemModel *model, int keyColumn, const QList<int> &, const QString &title,
                  const QString &, QStringList &keys) override
    {
        const QStringList wanted = picks.isEmpty() ? QStringList() : picks.dequeue();
        QSet<QString> offered;
        for (int r = 0; r < model->rowCount(); ++r)
            offered.insert(model->index(r, keyColumn).data().toString());
        for (const QString &k : wanted)
            if (!offered.contains(k)) {
                errors << QStringLiteral("%1 '%2' não está entre as oferecidas pela lista.").arg(title, k);
                return false;
            }
        keys = wanted;
        return true;
    }
    int pickOne(QAbstractItemModel *, const QList<int> &, const QString &) override { return -1; }
    void startBusy(QWidget *, int) override {}
    void stopBusy() override {}
};

QJsonObject filtersFrom(const QByteArray &data, const QString &path)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw BadFilters{QStringLiteral("Arquivo de filtros '%1' inválido na posição %2: %3.")
                             .arg(path).arg(err.offset).arg(err.errorString())};
    static const QSet<QString> known = {QStringLiteral("filial"), QStringLiteral("de"), QStringLiteral("ate"),
                                        QStringLiteral("companhias"), QStringLiteral("situacoes"),
                                        QStringLiteral("programacoes")};
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            throw BadFilters{QStringLiteral("Arquivo de filtros '%1': chave desconhecida \"%2\".").arg(path, it.key())};
    return o;
}

QJsonObject readFilters(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw BadFilters{QStringLiteral("Não foi possível ler o arquivo de filtros '%1': %2.").arg(path, f.errorString())};
    return filtersFrom(f.readAll(), path);
}

QString text(const QJsonObject &o, const QString &key, const QString &path)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        throw BadFilters{QStringLiteral("Arquivo de filtros '%1': \"%2\" deve ser um texto.").arg(path, key)};
    return v.toString();
}

// "todas", or the list of keys to pick.
std::optional<QStringList> allOrList(const QJsonObject &o, const QString &key, const QString &path)
{
    const QJsonValue v = o.value(key);
    if (v.isString() && v.toString() == QLatin1String("todas"))
        return std::nullopt;
    if (!v.isArray())
        throw BadFilters{QStringLiteral("Arquivo de filtros '%1': \"%2\" deve ser \"todas\" ou uma lista.").arg(path, key)};
    QStringList keys;
    for (const QJsonValue &k : v.toArray()) {
        if (!k.isString())
            throw BadFilters{QStringLiteral("Arquivo de filtros '%1': \"%2\" deve listar textos.").arg(path, key)};
        keys << k.toString();
    }
    return keys;
}

void typeDate(kdr::TDateBox *box, const QJsonObject &o, const QString &key, const QString &path)
{
    const QDate d = QDate::fromString(text(o, key, path), Qt::ISODate);
    if (!d.isValid())
        throw BadFilters{QStringLiteral("Arquivo de filtros '%1': \"%2\" deve ser uma data AAAA-MM-DD.").arg(path, key)};
    box->setText(d.toString(kdr::HostContext::current().shortDateFormat));
    box->OnExit(box);
}

// Applies the filters as a user would; false when the screen refused one.
bool apply(TfrmProgrServ *s, ScriptedUser &user, const QJsonObject &o, const QString &path)
{
    auto refused = [&] { return !user.errors.isEmpty(); };
    if (o.contains(QStringLiteral("filial"))) {
        s->edtCodFilial->setText(text(o, QStringLiteral("filial"), path));
        s->edtCodFilial->OnExit(s->edtCodFilial);
    }
    if (!refused() && o.contains(QStringLiteral("de")))
        typeDate(s->dteDe, o, QStringLiteral("de"), path);
    if (!refused() && o.contains(QStringLiteral("ate")))
        typeDate(s->dteAte, o, QStringLiteral("ate"), path);
    if (!refused() && o.contains(QStringLiteral("situacoes"))) {
        const QJsonValue v = o.value(QStringLiteral("situacoes"));
        if (!v.isArray())
            throw BadFilters{QStringLiteral("Arquivo de filtros '%1': \"situacoes\" deve ser uma lista.").arg(path)};
        QSet<QString> wanted;
        for (const QJsonValue &x : v.toArray())
            wanted.insert(x.toString());
        const QList<kdr::TCheckBox *> boxes = {s->chkPendente, s->chkCancelado, s->chkGerado};
        for (const QString &w : std::as_const(wanted)) {
            bool ok = false;
            for (kdr::TCheckBox *b : boxes)
                ok = ok || b->text() == w;
            if (!ok)
                throw BadFilters{QStringLiteral("Arquivo de filtros '%1': situação desconhecida \"%2\" "
                                                "(use Pendente, Cancelado ou Mapa Gerado).").arg(path, w)};
        }
        for (kdr::TCheckBox *b : boxes)
            b->setChecked(wanted.contains(b->text()));
    }
    if (!refused() && o.contains(QStringLiteral("companhias"))) {
        if (const auto keys = allOrList(o, QStringLiteral("companhias"), path)) {
            s->rdbLComp->setChecked(true);
            user.picks.enqueue(*keys);
            s->btnComp->Click();
        } else {
            s->rdbTComp->setChecked(true);
        }
    }
    if (!refused() && o.contains(QStringLiteral("programacoes"))) {
        if (const auto keys = allOrList(o, QStringLiteral("programacoes"), path)) {
            s->rdbLProgr->setChecked(true);
            user.picks.enqueue(*keys);
            s->btnProgr->Click();
        } else {
            s->rdbTProgr->setChecked(true);
        }
    }
    return !refused();
}

} // namespace

bool parseFilters(const QByteArray &data, const QString &path, QJsonObject *filters, QString *message)
{
    try {
        *filters = filtersFrom(data, path);
        return true;
    } catch (const BadFilters &e) {
        *message = e.message;
        return false;
    }
}

Outcome run(const QString &code, const QString &filtersPath, const QString &outPath, QString *message)
{
    ScriptedUser user;
    kdr::Interaction *before = &kdr::Interaction::current();
    kdr::Interaction::install(&user);
    struct Restore
    {
        kdr::Interaction *i;
        ~Restore() { kdr::Interaction::install(i); }
    } restore{before};

    const bool csv = outPath.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    if (!csv && !outPath.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        *message = QStringLiteral("O arquivo de saída '%1' deve terminar em .pdf ou .csv.").arg(outPath);
        return Failed;
    }
    try {
        const QJsonObject filters = readFilters(filtersPath);
        IniProc();
        if (!user.errors.isEmpty()) {
            *message = user.errors.join(QLatin1Char('\n'));
            return Refused;
        }
        TfrmProgrServ *screen = frmProgrServ;
        if (!apply(screen, user, filters, filtersPath)) {
            *message = user.errors.join(QLatin1Char('\n'));
            return Refused;
        }
        screen->rpddPadrao->setShowProgress(false);
        if (!screen->runReport(code, csv ? kdr::ReportTarget::Csv : kdr::ReportTarget::Pdf, outPath)) {
            *message = user.errors.join(QLatin1Char('\n'));
            return Refused;
        }
        return Written;
    } catch (const BadFilters &e) {
        *message = e.message;
        return Failed;
    } catch (const kdr::EAbort &) {
        *message = user.errors.isEmpty() ? QStringLiteral("O relatório foi interrompido.") : user.errors.join(QLatin1Char('\n'));
        return user.errors.isEmpty() ? Failed : Refused;
    } catch (const kdr::Exception &e) {
        *message = e.message();
        return Failed;
    }
}

} // namespace HeadlessReport

extern "C" __attribute__((visibility("default"))) int RunHeadlessReport(const char *code, const char *filtersPath,
                                                                         const char *outPath, char *message, int size)
{
    QString text;
    const int rc = HeadlessReport::run(QString::fromUtf8(code), QString::fromUtf8(filtersPath),
                                       QString::fromUtf8(outPath), &text);
    if (message && size > 0)
        qstrncpy(message, text.toUtf8().constData(), size_t(size));
    return rc;
}
