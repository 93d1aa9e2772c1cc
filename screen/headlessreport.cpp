#include "headlessreport.h"

#include "Cli_kdr31570.h"
#include "components/filterset.h"
#include "components/tmessagetable.h"
#include "core/exception.h"
#include "reports/reportfiles.h"
#include "reports/reportoutput.h"
#include "services/hostcontext.h"
#include "vcl/application.h"
#include "vcl/interaction.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace HeadlessReport {

namespace {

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

// The user of a headless run: what it is told is kept for the run's message. The pickers are
// answered from the filters file by the filter set.
class ScriptedUser : public kdr::Interaction
{
public:
    QStringList errors;

    void showError(const QString &text) override { errors << text; }
    bool pickList(QAbstractItemModel *, int, const QList<int> &, const QString &, const QString &, QStringList &,
                  const kdr::PasteRule &) override
    {
        return false;
    }
    int pickOne(QAbstractItemModel *, const QList<int> &, const QString &) override { return -1; }
    void startBusy(QWidget *, int) override {}
    void stopBusy() override {}
};

const QString kFilial = QStringLiteral("filial");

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
        const QString focused = ProgrServFilters().keyOf(s, kdr::TScreen::instance().ActiveControl());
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

// Applies the filters as a user would, key by key in the order a user fills the screen; the
// verdict of the first step the screen did not take.
std::optional<Verdict> apply(TfrmProgrServ *s, ScriptedUser &user, const QJsonObject &o, const QString &path)
{
    std::optional<Step> step;
    std::optional<Verdict> verdict;
    kdr::FilterSet::Steps steps;
    steps.starting = [&](const QString &key) { step.emplace(user, key); };
    steps.done = [&](const QString &) {
        verdict = judge(*step, s, path);
        return !verdict;
    };
    ProgrServFilters().apply(s, o, kdr::PeriodRule::today(), steps);
    return verdict;
}

} // namespace

bool parseFilters(const QByteArray &data, const QString &path, QJsonObject *filters, QString *message)
{
    try {
        *filters = ProgrServFilters().parse(data, path);
        return true;
    } catch (const kdr::Exception &e) {
        *message = e.message();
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
        const QJsonObject filters = ProgrServFilters().read(filtersPath);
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
