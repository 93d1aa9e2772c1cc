#include "components/filterset.h"

#include "components/periodboxes.h"
#include "components/tfrmreportbase.h"
#include "components/tdatebox.h"
#include "components/tlookupbutton.h"
#include "core/boundedfile.h"
#include "core/branchcode.h"
#include "core/exception.h"
#include "core/selectiontext.h"
#include "core/userstate.h"
#include "reports/reportlog.h"
#include "services/hostcontext.h"
#include "vcl/dispatch.h"
#include "vcl/interaction.h"
#include "vcl/stdctrls.h"
#include "vcl/tform.h"
#include "vcl/tform.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQueue>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTimer>

namespace kdr {

namespace {

// Compared exactly, unlike the names of choices, where case does not matter.
const QString kAll = QStringLiteral("todas");
// Where attach() keeps a form's defaults: on the form, so they go with it.
const char *const defaultsProperty = "kdrDefaultFilters";

// Builds the exception and leaves the throwing to the caller, so the control flow stays visible
// there.
Exception bad(const QString &path, const QString &key, const QString &what)
{
    return Exception(FilterSet::tr("Arquivo de filtros '%1': \"%2\" %3").arg(path, key, what));
}

// Four digits, two and two: the form of a day, whether or not the calendar has that day.
bool isoForm(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return form.match(text).hasMatch();
}

// yyyy-MM-dd and nothing else, whatever the host's date format.
QDate isoDate(const QString &text)
{
    // An invalid date means either a wrong form or a day that does not exist: "2026-02-30" passes
    // isoForm() and fails here. check() uses that difference to choose its message.
    return isoForm(text) ? QDate::fromString(text, QStringLiteral("yyyy-MM-dd")) : QDate();
}

// The counterpart of isoDate(): what this writes, that reads back, whatever the host's date
// format.
QString isoText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// An absent key is not a text either and would be refused, so callers first make sure the key is
// there.
void checkText(const QJsonObject &o, const QString &key, const QString &path)
{
    if (!o.value(key).isString())
        throw bad(path, key, FilterSet::tr("deve ser um texto."));
}

// Lists items as a sentence does: "a", "b" and "c" become "a, b e c". One item stands alone, and
// an empty list gives an empty text.
QString joined(const QStringList &items)
{
    if (items.size() < 2)
        return items.value(0);
    return FilterSet::tr("%1 e %2").arg(items.mid(0, items.size() - 1).join(QStringLiteral(", ")), items.last());
}

// The choice a file's item names, by its code or its name, in any case.
const FilterSet::Choice *choiceOf(const QList<FilterSet::Choice> &choices, const QJsonValue &item)
{
    // An item that is not a string reads as empty text here, which is why check() tests the type
    // first. The pointer returned leads into the caller's list and is valid only as long as that
    // list is.
    const QString text = item.toString().trimmed();
    for (const FilterSet::Choice &c : choices)
        if (c.code.compare(text, Qt::CaseInsensitive) == 0 || c.name.compare(text, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// The user of a set being applied: the pickers answer from the file, everything else goes
// to the user there was before.
class FileUser : public Interaction
{
public:
    // Keeps a reference, so the user there was before must outlive this one.
    explicit FileUser(Interaction &inner) : m_inner(inner) {}

    // One list of keys for each picker about to open, first in, first out. applyEntry() adds a
    // list just before the click that uses it up.
    QQueue<QStringList> picks;

    void showError(const QString &text) override { m_inner.showError(text); }
    bool pickList(QAbstractItemModel *model, int keyColumn, const QList<int> &, const QString &title,
                  const QString &, QStringList &keys, const PasteRule & = {}) override
    {
        // Answers without a dialog. With nothing queued, the picker gets an empty selection, never
        // the keys of an earlier one.
        const QStringList wanted = picks.isEmpty() ? QStringList() : picks.dequeue();
        QSet<QString> offered;
        // Keys are compared by the text the model shows in the key column, exactly and with case.
        for (int r = 0; r < model->rowCount(); ++r)
            offered.insert(model->index(r, keyColumn).data().toString());
        // Both lists keep the file's order. If the file asks for 0001 and 0009 and the list offers
        // 0001 and 0002, then 0001 is picked and the message names 0009.
        QStringList found, missing;
        for (const QString &k : wanted)
            (offered.contains(k) ? found : missing) << k;
        if (missing.size() == 1)
            m_inner.showError(FilterSet::tr("%1 '%2' não está entre as oferecidas pela lista.").arg(title, missing.first()));
        else if (!missing.isEmpty())
            m_inner.showError(FilterSet::tr("%1: '%2' não estão entre as oferecidas pela lista.")
                                  .arg(title, missing.join(QStringLiteral("', '"))));
        // The picker counts as accepted even when keys were missing or none was found, so the
        // selection becomes exactly what could be matched.
        keys = found;
        return true;
    }
    // The queue holds answers for list pickers alone, so a single choice is answered with -1 and
    // without asking.
    int pickOne(QAbstractItemModel *, const QList<int> &, const QString &) override { return -1; }
    void startBusy(QWidget *over, int kind) override { m_inner.startBusy(over, kind); }
    void stopBusy() override { m_inner.stopBusy(); }
    void startProgress(QWidget *over, const QString &text) override { m_inner.startProgress(over, text); }
    bool stepProgress(const QString &text) override { return m_inner.stepProgress(text); }
    void stopProgress() override { m_inner.stopProgress(); }
    void showNotice(QWidget *over, const QString &text) override { m_inner.showNotice(over, text); }

private:
    Interaction &m_inner;
};

template<class C>
C *control(const TForm *form, const QString &name)
{
    // Null when the form has no such component or it is of another class. Callers use the result
    // without a test, so the names given to the builders must match the form.
    return qobject_cast<C *>(form->component(name));
}

} // namespace

// The builders append in call order, and that order is also the one in which filters are applied
// and written. Each returns the set so that calls can be chained.
FilterSet &FilterSet::branch(const QString &key, const QString &edit)
{
    m_entries.append({Kind::Branch, {key}, {edit}, {}, nullptr});
    return *this;
}

FilterSet &FilterSet::period(const QString &fromKey, const QString &toKey, const QString &ruleKey,
                             const QString &fromBox, const QString &toBox)
{
    // The positions matter: keys 0, 1 and 2 are from, to and rule, and controls 0 and 1 are the
    // two boxes. The rest of the code goes by these indexes.
    m_entries.append({Kind::Period, {fromKey, toKey, ruleKey}, {fromBox, toBox}, {}, nullptr});
    return *this;
}

FilterSet &FilterSet::choices(const QString &key, const QList<Choice> &choices)
{
    // The box names are repeated as the entry's controls so that keyOf() can find them like those
    // of the other kinds.
    QStringList boxes;
    for (const Choice &c : choices)
        boxes << c.box;
    m_entries.append({Kind::Choices, {key}, boxes, choices, nullptr});
    return *this;
}

// The controls are stored as all, list and button, in that order. The selection is kept as a
// pointer and read anew by current(), so the text it points to must live as long as the set is
// used.
FilterSet &FilterSet::allOrList(const QString &key, const QString &all, const QString &list, const QString &button,
                                const QString *selection)
{
    m_entries.append({Kind::AllOrList, {key}, {all, list, button}, {}, selection});
    return *this;
}

QStringList FilterSet::keys() const
{
    QStringList all;
    for (const Entry &e : m_entries)
        all << e.keys;
    return all;
}

// --- reading ---------------------------------------------------------------------------

QJsonObject FilterSet::read(const QString &path) const
{
    return parse(readBoundedFile(path, maxBytes, tr("arquivo de filtros")), path);
}

// Gives back the object as the file has it, without normalising; applyEntry() does that where
// needed. Everything thrown here comes before any control is touched.
QJsonObject FilterSet::parse(const QByteArray &data, const QString &path) const
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError)
        throw Exception(tr("Arquivo de filtros '%1' inválido na posição %2: %3.")
                            .arg(path, QString::number(err.offset), err.errorString()));
    if (!doc.isObject())
        throw Exception(tr("Arquivo de filtros '%1': o arquivo deve ser um objeto JSON, entre { e }, com as chaves %2.")
                            .arg(path, joined(keys())));
    const QJsonObject o = doc.object();
    const QStringList known = keys();
    // An unknown key is an error rather than ignored: with a misspelt key the screen would
    // otherwise run on its default as if the filter had been set.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            throw Exception(tr("Arquivo de filtros '%1': chave desconhecida \"%2\".").arg(path, it.key()));
    check(o, path);
    return o;
}

// Every key's form is checked before the screen sees any, so a malformed file changes nothing.
void FilterSet::check(const QJsonObject &o, const QString &path) const
{
    // A key that is absent passes, since a file may set just some of the filters. applyEntry()
    // relies on these checks and does not repeat them.
    for (const Entry &e : m_entries) {
        const QString &key = e.keys.first();
        switch (e.kind) {
        case Kind::Branch:
            if (!o.contains(key))
                break;
            checkText(o, key, path);
            // normalise() answers with a null text for a code it does not accept.
            if (BranchCode::normalise(o.value(key).toString()).isNull())
                throw bad(path, key, tr("deve ter de 1 a 4 letras ou dígitos, como \"0001\"."));
            break;
        case Kind::Period:
            // The two dates are checked separately, and either may be given alone. Their order is
            // not compared here.
            for (const QString &date : e.keys.mid(0, 2)) {
                if (!o.contains(date))
                    continue;
                checkText(o, date, path);
                const QString text = o.value(date).toString();
                if (!isoDate(text).isValid())
                    throw bad(path, date,
                              isoForm(text)
                                  ? tr("está na forma AAAA-MM-DD, mas esse dia não existe no calendário. Informe um "
                                       "dia que exista, como \"2026-02-28\".")
                                  : tr("deve ser uma data AAAA-MM-DD, como \"2026-11-01\"."));
            }
            // A rule fills both boxes by itself, so a date next to it would leave open which one
            // counts.
            if (o.contains(e.keys.at(2))) {
                const QString &rule = e.keys.at(2);
                if (o.contains(e.keys.at(0)) || o.contains(e.keys.at(1)))
                    throw bad(path, rule, tr("substitui \"%1\" e \"%2\": informe o período ou as datas.").arg(e.keys.at(0), e.keys.at(1)));
                checkText(o, rule, path);
                // applyEntry() dereferences the parsed rule without a test; this line is what
                // makes sure there is one.
                if (!PeriodRule::parse(o.value(rule).toString()))
                    throw bad(path, rule,
                              tr("deve ser uma regra de período: hoje, amanha, ontem, esta-semana, proxima-semana, "
                                 "semana-passada, este-mes, proximo-mes, mes-passado, proximos-N-dias ou "
                                 "ultimos-N-dias (N de 1 a %1).")
                                  .arg(PeriodRule::maxDays));
            }
            break;
        case Kind::Choices: {
            if (!o.contains(key))
                break;
            QStringList codes, names;
            for (const Choice &c : e.choices) {
                codes << c.code;
                names << c.name;
            }
            const QJsonValue v = o.value(key);
            // The first two names are put together as a list the user could copy into the file.
            if (!v.isArray())
                throw bad(path, key, tr("deve ser uma lista, como [\"%1\"].").arg(names.mid(0, 2).join(QStringLiteral("\", \""))));
            for (const QJsonValue &x : v.toArray()) {
                // Guarantees that choiceOf() finds something when the filter is applied. An empty
                // list passes and later clears all the boxes.
                if (!x.isString() || !choiceOf(e.choices, x))
                    throw bad(path, key, tr("tem um item desconhecido: use %1 ou %2.").arg(joined(codes), joined(names)));
            }
            break;
        }
        case Kind::AllOrList: {
            if (!o.contains(key))
                break;
            const QJsonValue v = o.value(key);
            // Any other text falls through to the next test and is refused for not being a list.
            if (v.isString() && v.toString() == kAll)
                break;
            if (!v.isArray())
                throw bad(path, key, tr("deve ser \"todas\" ou uma lista de códigos."));
            if (v.toArray().size() > maxListKeys)
                throw bad(path, key,
                          tr("tem %1 itens; o limite é de %2 por lista. Use \"todas\" ou uma lista menor.")
                              .arg(v.toArray().size())
                              .arg(maxListKeys));
            // Only the type is checked. Whether a code exists is known when the picker offers its
            // list, and FileUser reports it then.
            for (const QJsonValue &k : v.toArray())
                if (!k.isString())
                    throw bad(path, key, tr("deve listar códigos entre aspas, como \"0001\"."));
            break;
        }
        }
    }
}

// --- applying --------------------------------------------------------------------------

void FilterSet::apply(TForm *form, const QJsonObject &filters, const QDate &today, const Steps &steps) const
{
    Interaction &before = Interaction::current();
    FileUser user(before);
    Interaction::install(&user);
    struct Restore
    {
        Interaction *i;
        ~Restore() { Interaction::install(i); }
    } restore{&before};

    // The order is that of the entries and their keys, not that of the file, so a filter that
    // depends on another one must be added to the set after it.
    for (const Entry &e : m_entries) {
        for (const QString &key : e.keys) {
            // The controls of an absent key are left as they are; filling in defaults is the work
            // of fill().
            if (!filters.contains(key))
                continue;
            if (steps.starting)
                steps.starting(key);
            applyEntry(form, e, key, filters, today, user.picks);
            // A false answer stops here. The filters applied so far stay in the controls, and the
            // later ones are not touched.
            if (steps.done && !steps.done(key))
                return;
        }
    }
}

// Expects values that check() has passed. Branch and dates are followed by the exit handler and
// the list by a click, so that the form's own code runs as it does after a user's input.
void FilterSet::applyEntry(TForm *form, const Entry &e, const QString &key, const QJsonObject &o, const QDate &today,
                           QQueue<QStringList> &picks) const
{
    const QJsonValue v = o.value(key);
    switch (e.kind) {
    case Kind::Branch: {
        auto *edit = control<TEdit>(form, e.controls.at(0));
        edit->setText(BranchCode::normalise(v.toString()));
        // Setting the text from code is not leaving the box, so the exit handler has to be called.
        edit->OnExit(edit);
        break;
    }
    case Kind::Period: {
        auto *from = control<TDateBox>(form, e.controls.at(0));
        auto *to = control<TDateBox>(form, e.controls.at(1));
        // Both boxes get their days before either exit handler runs; otherwise the first handler
        // could compare a new day with an old one. The days are worked out from the given today,
        // not from the clock.
        if (key == e.keys.at(2)) {
            if (PeriodBoxes *pair = PeriodBoxes::of(from))
                pair->setRule(*PeriodRule::parse(v.toString()), today);
            from->OnExit(from);
            to->OnExit(to);
            break;
        }
        TDateBox *box = key == e.keys.at(0) ? from : to;
        // As a value, never through the text the box shows (a short year would lose the
        // century); 30/12/1899 too, which the exit check then refuses as if typed.
        box->setDay(isoDate(v.toString()));
        box->OnExit(box);
        break;
    }
    case Kind::Choices: {
        // Collected by code, so an item given by name and the same one given by code count once.
        // Each box is then set either way, which clears those the file does not list.
        QSet<QString> ticked;
        for (const QJsonValue &x : v.toArray())
            ticked.insert(choiceOf(e.choices, x)->code);
        for (const Choice &c : e.choices)
            control<TCheckBox>(form, c.box)->setChecked(ticked.contains(c.code));
        break;
    }
    case Kind::AllOrList:
        // check() lets just one text through, so a string here means all.
        if (v.isString()) {
            control<TRadioButton>(form, e.controls.at(0))->setChecked(true);
            break;
        }
        QStringList keys;
        for (const QJsonValue &k : v.toArray())
            keys << k.toString();
        // The order is needed: the list option first, then the keys in the queue, then the click,
        // because the picker the click opens takes its answer from the queue.
        control<TRadioButton>(form, e.controls.at(1))->setChecked(true);
        picks.enqueue(keys);
        control<TLookupButton>(form, e.controls.at(2))->Click();
        break;
    }
}

// False means the file was refused and the form is unchanged. Codes the pickers did not offer are
// reported while filling and still give true.
bool FilterSet::open(TForm *form, const QString &path) const
{
    QJsonObject filters;
    try {
        filters = read(path);
    } catch (const Exception &e) {
        Interaction::current().showError(e.message());
        return false;
    }
    fill(form, filters);
    return true;
}

// What the file leaves out is the screen's default, as in a run without a window.
void FilterSet::fill(TForm *form, const QJsonObject &filters) const
{
    // Defaults first, then the file on top: with a default branch 0001 and a file that names 0002,
    // the result is 0002, while a key found only in the defaults keeps its default.
    QJsonObject all = QJsonObject::fromVariantMap(form->property(defaultsProperty).toMap());
    for (auto it = filters.begin(); it != filters.end(); ++it)
        all.insert(it.key(), it.value());
    // Dates have no stored default, so a box the file does not mention is set to date 0. This
    // comes before apply(), so an exit handler never sees a new first day beside a last day left
    // from before. With a rule in the file both boxes are set anyway.
    for (const Entry &e : m_entries)
        if (e.kind == Kind::Period && !filters.contains(e.keys.at(2)))
            for (int i = 0; i < 2; ++i)
                if (!filters.contains(e.keys.at(i)))
                    control<TDateBox>(form, e.controls.at(i))->setDate(0);
    apply(form, all, PeriodRule::today());
}

// --- writing ---------------------------------------------------------------------------

QJsonObject FilterSet::current(const TForm *form) const
{
    QJsonObject o;
    for (const Entry &e : m_entries) {
        const QString &key = e.keys.first();
        switch (e.kind) {
        case Kind::Branch: {
            const QString text = control<TEdit>(form, e.controls.at(0))->text();
            // An empty text would not pass check(), so an empty box is left out of the object.
            if (!text.isEmpty())
                o.insert(key, text);
            break;
        }
        case Kind::Period: {
            const auto *from = control<TDateBox>(form, e.controls.at(0));
            const auto *to = control<TDateBox>(form, e.controls.at(1));
            const PeriodBoxes *pair = PeriodBoxes::of(from);
            // A rule in force is written instead of its days, which keeps the period relative:
            // saved as "este-mes" and opened a month later, it gives the later month. check() also
            // refuses a rule beside dates.
            if (pair && pair->rule()) {
                o.insert(e.keys.at(2), pair->rule()->text());
                break;
            }
            if (from->day().isValid())
                o.insert(e.keys.at(0), isoText(from->day()));
            if (to->day().isValid())
                o.insert(e.keys.at(1), isoText(to->day()));
            break;
        }
        case Kind::Choices: {
            QJsonArray names;
            for (const Choice &c : e.choices)
                if (control<TCheckBox>(form, c.box)->isChecked())
                    names.append(c.name);
            // Written even when nothing is ticked, so that reading it back clears the boxes
            // instead of falling back to the default.
            o.insert(key, names);
            break;
        }
        case Kind::AllOrList:
            // With neither option chosen the key is left out.
            if (control<TRadioButton>(form, e.controls.at(0))->isChecked()) {
                o.insert(key, kAll);
            } else if (control<TRadioButton>(form, e.controls.at(1))->isChecked()) {
                QStringList picked;
                try {
                    // A selection that cannot be decoded leaves the list empty, so saving goes on.
                    picked = SelectionText::decode(*e.selection);
                } catch (const Exception &) {
                }
                o.insert(key, QJsonArray::fromStringList(picked));
            }
            break;
        }
    }
    return o;
}

// Puts the lines together by hand because QJsonObject keeps its keys in its own sorted order,
// while the file should follow the order of the entries.
QByteArray FilterSet::text(const QJsonObject &filters) const
{
    QByteArrayList lines;
    for (const QString &key : keys()) {
        if (!filters.contains(key))
            continue;
        // A value alone, compact, as the one item of a list.
        const QByteArray item = QJsonDocument(QJsonArray{filters.value(key)}).toJson(QJsonDocument::Compact);
        // Key and value are each wrapped in a list so that Qt does the quoting and escaping;
        // cutting the first and last character removes the brackets again, turning ["a"] into "a".
        lines << "    " + QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + ": "
                     + item.mid(1).chopped(1);
    }
    // With no filters the text is an empty object on two lines, which parse() accepts.
    return "{\n" + lines.join(",\n") + (lines.isEmpty() ? "}\n" : "\n}\n");
}

void FilterSet::save(const TForm *form, const QString &path) const
{
    // The text is complete before the file is opened. QSaveFile replaces the target only on
    // commit(), so a failed write leaves an earlier file as it was.
    const QByteArray data = text(current(form));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw Exception(tr("Não foi possível gravar o arquivo de filtros '%1': %2. Verifique a pasta e o espaço livre.")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
}

// --- the form's life -------------------------------------------------------------------

void FilterSet::attach(TForm *form) const
{
    // A pair is made only where the boxes have none, so calling this again adds no second one. The
    // other methods find it through PeriodBoxes::of().
    for (const Entry &e : m_entries)
        if (e.kind == Kind::Period && !PeriodBoxes::of(control<TDateBox>(form, e.controls.at(0))))
            new PeriodBoxes(control<TDateBox>(form, e.controls.at(0)), control<TDateBox>(form, e.controls.at(1)));
    // Takes the controls as they stand at this moment, so this must run once the form has its
    // starting values and before a file or the user changes them.
    QJsonObject defaults = current(form);
    for (const Entry &e : m_entries) {
        // Periods get no default, which is why fill() resets the dates a file leaves out.
        if (e.kind == Kind::Period)
            for (const QString &key : e.keys)
                defaults.remove(key);
        // The host's branch, when there is one, takes the place of whatever the box holds.
        if (e.kind == Kind::Branch && !HostContext::current().branch.isEmpty())
            defaults.insert(e.keys.first(), HostContext::current().branch);
    }
    form->setProperty(defaultsProperty, defaults.toVariantMap());
}

void FilterSet::restoreDefaults(TForm *form) const
{
    // With no filters given, just the stored defaults remain, and all period boxes are reset.
    fill(form, {});
}

void FilterSet::resolvePeriods(TForm *form) const
{
    // Works the days out again for rules in force: "hoje" chosen on the 17th moves to the 18th if
    // the screen stays open overnight. Dates without a rule stay as they are, and no exit handler
    // is called.
    for (const Entry &e : m_entries)
        if (e.kind == Kind::Period)
            if (PeriodBoxes *pair = PeriodBoxes::of(control<TDateBox>(form, e.controls.at(0))); pair && pair->rule())
                pair->setRule(*pair->rule(), PeriodRule::today());
}

QString FilterSet::periodLabel(const TForm *form) const
{
    // The first period with a rule in force decides; without one the text is empty.
    for (const Entry &e : m_entries)
        if (e.kind == Kind::Period)
            if (const PeriodBoxes *pair = PeriodBoxes::of(control<TDateBox>(form, e.controls.at(0))); pair && pair->rule())
                return pair->rule()->label();
    return {};
}

QString FilterSet::keyOf(const TForm *form, const QWidget *widget) const
{
    for (const Entry &e : m_entries) {
        for (int i = 0; i < e.controls.size(); ++i) {
            // The component itself must match; a widget inside it is not recognised.
            if (form->component(e.controls.at(i)) != widget)
                continue;
            if (e.kind != Kind::Period)
                return e.keys.first();
            // While a rule is in force both boxes belong to the rule's key, as in current().
            // Otherwise the box's position picks the key: 0 is from, 1 is to.
            const PeriodBoxes *pair = PeriodBoxes::of(control<TDateBox>(form, e.controls.at(0)));
            return pair && pair->rule() ? e.keys.at(2) : e.keys.at(i);
        }
    }
    return {};
}

// --- the user's files ------------------------------------------------------------------

namespace FilterFiles {

namespace {
const QString recentKey = QStringLiteral("filters/recent");
const QString rememberKey = QStringLiteral("filters/remember");
} // namespace

QStringList recent()
{
    // The newest file comes first; nothing stored gives an empty list.
    return UserState::value(recentKey).toStringList();
}

void addRecent(const QString &path)
{
    QStringList files = recent();
    // Made absolute so that one file reached by different relative paths is a single entry.
    // Removing before prepending moves a known file to the front: A, B, C becomes C, A, B when C
    // is opened again.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    files.removeAll(absolute);
    files.prepend(absolute);
    UserState::setValue(recentKey, files.mid(0, recentCount));
}

bool remembering()
{
    // Off until the user turns it on.
    return UserState::value(rememberKey, false).toBool();
}

void setRemembering(bool on)
{
    // Changes the switch alone; files already remembered stay on disk and are used again when it
    // is turned back on.
    UserState::setValue(rememberKey, on);
}

QString rememberedPath(const QString &screenCode)
{
    // One file per screen code, in the folder of the user's state file.
    return QFileInfo(UserState::path()).absoluteDir().filePath(QStringLiteral("filtros-%1.json").arg(screenCode));
}

namespace {

QString codeOf(const TfrmReportBase *screen)
{
    // A screen without the code label is told apart by its object name.
    return screen->lblCodTela ? screen->lblCodTela->text() : screen->objectName();
}

void remember(TfrmReportBase *screen)
{
    // Asked at each use of the filters, not when the screen starts, so switching it takes effect
    // in screens already open.
    if (!remembering())
        return;
    const QString path = rememberedPath(codeOf(screen));
    try {
        // QSaveFile does not create folders. If this fails, save() reports it by its exception.
        QDir().mkpath(QFileInfo(path).absolutePath());
        screen->filterSet()->save(screen, path);
    } catch (const Exception &e) {
        // What is remembered is only a convenience: a file that cannot be written is forgotten.
        qCWarning(lcReports).noquote() << e.message();
    }
}

} // namespace

void startScreen(TfrmReportBase *screen, const QString &asked)
{
    if (!screen->filterSet())
        return;
    QObject::connect(screen, &TfrmReportBase::filtersUsed, screen, [screen] { remember(screen); });
    // A file asked for goes before the remembered one and is not tested for existence here, so
    // that open() can tell the user when it cannot be read. A missing remembered file is simply
    // passed over.
    QString start = asked;
    if (start.isEmpty() && remembering() && QFileInfo::exists(rememberedPath(codeOf(screen))))
        start = rememberedPath(codeOf(screen));
    if (start.isEmpty())
        return;
    const QPointer<TfrmReportBase> guard(screen);
    // Waits for the event loop, so whoever starts the screen can finish first. The guard covers a
    // screen destroyed in the meantime.
    QTimer::singleShot(0, screen, [guard, start] {
        if (guard)
            Dispatch::run([&] { guard->filterSet()->open(guard, start); });
    });
}

} // namespace FilterFiles

} // namespace kdr
