#include "headlessreport.h"

#include "Cli_kdr31570.h"
#include "components/tdatebox.h"
#include "components/tlookupbutton.h"
#include "components/tmessagetable.h"
#include "core/boundedfile.h"
#include "core/branchcode.h"
#include "core/exception.h"
#include "reports/reportfiles.h"
#include "reports/reportoutput.h"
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
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <optional>

namespace HeadlessReport {

namespace {

// Malformed filters file: what is wrong, naming the file.
struct BadFilters
{
    QString message;
};

// The run's own texts in the host's language: the table of the resource module that the
// library entry registered, else the module's own Portuguese.
const kdr::TMessageTable &texts()
{
    static kdr::TMessageTable table;
    static const bool loaded = [] {
        QFile own(QStringLiteral(":/kdr31570_l10n/headless.json"));
        if (!own.exists())
            own.setFileName(QStringLiteral(":/kdr31570/headless.json"));
        QStringList lines;
        if (own.open(QIODevice::ReadOnly))
            for (const QJsonValue &v : QJsonDocument::fromJson(own.readAll()).object().value(QLatin1String("Messages")).toArray())
                lines << v.toString();
        table.setMessages(lines);
        return true;
    }();
    Q_UNUSED(loaded)
    return table;
}

QString say(const char *key)
{
    return texts().Text(QString::fromLatin1(key));
}

// The user of a headless run: errors are kept, pickers answer from the filters file and
// refuse a key the list does not offer.
class ScriptedUser : public kdr::Interaction
{
public:
    QStringList errors;
    QQueue<QStringList> picks;

    void showError(const QString &text) override { errors << text; }
    bool pickList(QAbstractItemModel *model, int keyColumn, const QList<int> &, const QString &title,
                  const QString &, QStringList &keys, const kdr::PasteRule & = {}) override
    {
        const QStringList wanted = picks.isEmpty() ? QStringList() : picks.dequeue();
        QSet<QString> offered;
        for (int r = 0; r < model->rowCount(); ++r)
            offered.insert(model->index(r, keyColumn).data().toString());
        for (const QString &k : wanted)
            if (!offered.contains(k)) {
                errors << say("Nao_Oferecida").arg(title, k);
                return false;
            }
        keys = wanted;
        return true;
    }
    int pickOne(QAbstractItemModel *, const QList<int> &, const QString &) override { return -1; }
    void startBusy(QWidget *, int) override {}
    void stopBusy() override {}
};

const QString kFilial = QStringLiteral("filial");
const QString kDe = QStringLiteral("de");
const QString kAte = QStringLiteral("ate");
const QString kCompanhias = QStringLiteral("companhias");
const QString kSituacoes = QStringLiteral("situacoes");
const QString kProgramacoes = QStringLiteral("programacoes");

// A list holds any pick the screen can make: a branch's schedules over many years are some
// hundred thousand keys. The file's bound follows from it (a key of 14 characters takes
// under 50 bytes with its quotes, comma and indentation) and still keeps a wrong path (a
// device, a large file) from filling memory.
constexpr qsizetype maxListKeys = 1'000'000;
constexpr qint64 maxFiltersBytes = 48 * 1024 * 1024;
static_assert(maxFiltersBytes >= 64 * 1024 + maxListKeys * 50);

BadFilters bad(const QString &path, const QString &key, const QString &what)
{
    return BadFilters{say("Valor").arg(path, key, what)};
}

// The situations by their stored codes or their Portuguese names, whatever the host's
// language: the file is data. The letter is the screen's code (P, C, G).
QChar situationCode(const QString &name)
{
    static const QList<QPair<QString, QChar>> names = {
        {QStringLiteral("P"), u'P'},        {QStringLiteral("Pendente"), u'P'},
        {QStringLiteral("C"), u'C'},        {QStringLiteral("Cancelado"), u'C'},
        {QStringLiteral("G"), u'G'},        {QStringLiteral("Mapa Gerado"), u'G'}};
    for (const auto &[n, code] : names)
        if (n.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return code;
    return {};
}

// yyyy-MM-dd and nothing else, whatever the host's date format.
QDate isoDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return form.match(text).hasMatch() ? QDate::fromString(text, QStringLiteral("yyyy-MM-dd")) : QDate();
}

void checkText(const QJsonObject &o, const QString &key, const QString &path)
{
    if (!o.value(key).isString())
        throw bad(path, key, say("Deve_Texto"));
}

void checkAllOrList(const QJsonObject &o, const QString &key, const QString &path)
{
    const QJsonValue v = o.value(key);
    if (v.isString() && v.toString() == QLatin1String("todas"))
        return;
    if (!v.isArray())
        throw bad(path, key, say("Deve_Todas"));
    if (v.toArray().size() > maxListKeys)
        throw bad(path, key, say("Lista_Grande").arg(v.toArray().size()).arg(maxListKeys));
    for (const QJsonValue &k : v.toArray())
        if (!k.isString())
            throw bad(path, key, say("Deve_Aspas"));
}

// Every key's form is checked before the screen sees any, so a malformed file changes nothing.
void checkValues(const QJsonObject &o, const QString &path)
{
    if (o.contains(kFilial)) {
        checkText(o, kFilial, path);
        if (kdr::BranchCode::normalise(o.value(kFilial).toString()).isNull())
            throw bad(path, kFilial, say("Filial_Forma"));
    }
    for (const QString &key : {kDe, kAte}) {
        if (!o.contains(key))
            continue;
        checkText(o, key, path);
        if (!isoDate(o.value(key).toString()).isValid())
            throw bad(path, key, say("Data_Forma"));
    }
    if (o.contains(kSituacoes)) {
        const QJsonValue v = o.value(kSituacoes);
        if (!v.isArray())
            throw bad(path, kSituacoes, say("Sit_Lista"));
        for (const QJsonValue &x : v.toArray())
            if (!x.isString() || situationCode(x.toString()).isNull())
                throw bad(path, kSituacoes, say("Sit_Desc"));
    }
    for (const QString &key : {kCompanhias, kProgramacoes})
        if (o.contains(key))
            checkAllOrList(o, key, path);
}

QJsonObject filtersFrom(const QByteArray &data, const QString &path)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError)
        throw BadFilters{say("Json_Invalido").arg(path, QString::number(err.offset), err.errorString())};
    if (!doc.isObject())
        throw BadFilters{say("Nao_Objeto").arg(path)};
    static const QSet<QString> known = {kFilial, kDe, kAte, kCompanhias, kSituacoes, kProgramacoes};
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            throw BadFilters{say("Chave_Desc").arg(path, it.key())};
    checkValues(o, path);
    return o;
}

QJsonObject readFilters(const QString &path)
{
    try {
        return filtersFrom(kdr::readBoundedFile(path, maxFiltersBytes, QStringLiteral("arquivo de filtros")), path);
    } catch (const kdr::Exception &e) {
        throw BadFilters{e.message()};
    }
}

std::optional<QStringList> allOrList(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isString())
        return std::nullopt;
    QStringList keys;
    for (const QJsonValue &k : v.toArray())
        keys << k.toString();
    return keys;
}

// The filters key a control of the screen stands for: a refusal moves the focus to the
// control concerned, which names the key to blame.
QString keyOf(const TfrmProgrServ *s, const QWidget *control)
{
    const QList<QPair<const QWidget *, QString>> controls = {
        {s->edtCodFilial, kFilial},    {s->dteDe, kDe},           {s->dteAte, kAte},
        {s->rdbTComp, kCompanhias},    {s->rdbLComp, kCompanhias}, {s->btnComp, kCompanhias},
        {s->chkPendente, kSituacoes},  {s->chkCancelado, kSituacoes}, {s->chkGerado, kSituacoes},
        {s->rdbTProgr, kProgramacoes}, {s->rdbLProgr, kProgramacoes}, {s->btnProgr, kProgramacoes}};
    for (const auto &[c, key] : controls)
        if (c == control)
            return key;
    return {};
}

// What the user was told during one step, and whether it was the screen refusing a filter
// (a check that moved the focus to a filter's control) or some other failure (an error that
// reached the application's error report, such as a lost server).
class Step
{
public:
    Step(ScriptedUser &user, const QString &key) : m_user(user), m_key(key), m_reported(kdr::TApplication::exceptionCount())
    {
        m_user.errors.clear();
        kdr::TScreen::instance().setActiveControl(nullptr);
    }

    bool spoke() const { return !m_user.errors.isEmpty(); }
    bool failed() const { return kdr::TApplication::exceptionCount() != m_reported; }
    QString text() const { return m_user.errors.join(QLatin1Char('\n')); }

    // The key blamed: the one whose control the screen focused, else the step's own.
    QString blamed(const TfrmProgrServ *s) const
    {
        const QString focused = keyOf(s, kdr::TScreen::instance().ActiveControl());
        return focused.isEmpty() ? m_key : focused;
    }

private:
    ScriptedUser &m_user;
    QString m_key;
    int m_reported;
};

struct Verdict
{
    Outcome outcome;
    QString message;
};

std::optional<Verdict> judge(const Step &step, const TfrmProgrServ *s, const QString &path)
{
    if (!step.spoke())
        return std::nullopt;
    if (step.failed())
        return Verdict{Failed, step.text()};
    return Verdict{Refused, say("Recusa").arg(path, step.blamed(s), step.text())};
}

void pick(TfrmProgrServ *s, ScriptedUser &user, const QJsonObject &o, const QString &key)
{
    const bool companies = key == kCompanhias;
    if (const auto keys = allOrList(o, key)) {
        (companies ? s->rdbLComp : s->rdbLProgr)->setChecked(true);
        user.picks.enqueue(*keys);
        (companies ? s->btnComp : s->btnProgr)->Click();
    } else {
        (companies ? s->rdbTComp : s->rdbTProgr)->setChecked(true);
    }
}

// Applies the filters as a user would, key by key in the order a user fills the screen; the
// verdict of the first step the screen did not take.
std::optional<Verdict> apply(TfrmProgrServ *s, ScriptedUser &user, const QJsonObject &o, const QString &path)
{
    const QList<QPair<QString, std::function<void()>>> steps = {
        {kFilial,
         [&] {
             s->edtCodFilial->setText(kdr::BranchCode::normalise(o.value(kFilial).toString()));
             s->edtCodFilial->OnExit(s->edtCodFilial);
         }},
        {kDe,
         [&] {
             s->dteDe->setDay(isoDate(o.value(kDe).toString()));
             s->dteDe->OnExit(s->dteDe);
         }},
        {kAte,
         [&] {
             s->dteAte->setDay(isoDate(o.value(kAte).toString()));
             s->dteAte->OnExit(s->dteAte);
         }},
        {kSituacoes,
         [&] {
             QString codes;
             for (const QJsonValue &x : o.value(kSituacoes).toArray())
                 codes += situationCode(x.toString());
             s->chkPendente->setChecked(codes.contains(u'P'));
             s->chkCancelado->setChecked(codes.contains(u'C'));
             s->chkGerado->setChecked(codes.contains(u'G'));
         }},
        {kCompanhias, [&] { pick(s, user, o, kCompanhias); }},
        {kProgramacoes, [&] { pick(s, user, o, kProgramacoes); }}};
    for (const auto &[key, action] : steps) {
        if (!o.contains(key))
            continue;
        const Step step(user, key);
        action();
        if (auto verdict = judge(step, s, path))
            return verdict;
    }
    return std::nullopt;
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

    const kdr::ReportFileType *type = kdr::ReportFiles::typeOf(outPath);
    if (!type) {
        *message = say("Saida_Ext").arg(outPath);
        return Failed;
    }
    const kdr::ReportTarget target = type->target;
    try {
        const QJsonObject filters = readFilters(filtersPath);
        std::optional<Verdict> verdict;
        {
            const Step opening(user, kFilial);
            CriaProgrServ();
            verdict = judge(opening, frmProgrServ, filtersPath);
            // The preset of the host's own branch is replaced by the filters' branch: its
            // refusal is no refusal of the filters.
            if (verdict && verdict->outcome == Refused && filters.contains(kFilial))
                verdict.reset();
            else if (verdict && verdict->outcome == Refused)
                verdict->message = say("Recusa_Host")
                                       .arg(filtersPath, kFilial, kdr::HostContext::current().branch, opening.text());
        }
        TfrmProgrServ *screen = frmProgrServ;
        if (!verdict && !screen)
            verdict = Verdict{Failed, say("Tela")};
        if (!verdict)
            verdict = apply(screen, user, filters, filtersPath);
        if (verdict) {
            *message = verdict->message;
            return verdict->outcome;
        }
        screen->rpddPadrao->setShowProgress(false);
        const Step report(user, QString());
        if (!screen->runReport(code, target, outPath)) {
            verdict = judge(report, screen, filtersPath);
            *message = verdict ? verdict->message : say("Recusado");
            return verdict ? verdict->outcome : Refused;
        }
        return Written;
    } catch (const BadFilters &e) {
        *message = e.message;
        return Failed;
    } catch (const kdr::EAbort &) {
        // Not a filter: the report itself (its code, its folder) or the run was refused.
        *message = user.errors.isEmpty() ? say("Interrompido") : user.errors.join(QLatin1Char('\n'));
        return Failed;
    } catch (const kdr::Exception &e) {
        *message = e.message();
        return Failed;
    }
}

} // namespace HeadlessReport
