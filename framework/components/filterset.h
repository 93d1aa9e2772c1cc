#pragma once

#include "core/export.h"
#include "core/periodrule.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kdr {

class TForm;
class TfrmReportBase;

// The filters file of a screen (docs/filters.md): one format for the saved filter set, the
// run without a window, a timer's input and the remembered filters. The screen declares which
// key stands for which of its controls; reading checks the whole file, applying fills the
// controls and runs their checks as typing would, writing gives the screen's filters back in
// the same form, so a set saved and opened again is the same file.
class KDR_EXPORT FilterSet
{
    Q_DECLARE_TR_FUNCTIONS(kdr::FilterSet)

public:
    struct Choice
    {
        QString code;  // the stored code, e.g. "P"
        QString name;  // the Portuguese name, e.g. "Pendente"
        QString box;   // the check box
    };

    // A branch code typed in a text box, brought to the stored form, then the box's exit check.
    FilterSet &branch(const QString &key, const QString &edit);
    // Two date boxes set by value, then their exit checks; or, under ruleKey, a period rule
    // resolved when the run starts. The boxes offer the rules too (PeriodBoxes).
    FilterSet &period(const QString &fromKey, const QString &toKey, const QString &ruleKey, const QString &fromBox,
                      const QString &toBox);
    // Check boxes: exactly the ones listed ticked, by code or name.
    FilterSet &choices(const QString &key, const QList<Choice> &choices);
    // "todas" checks the radio `all`; a list checks `list` and picks these keys with `button`,
    // whose picker writes the selection text `selection`.
    FilterSet &allOrList(const QString &key, const QString &all, const QString &list, const QString &button,
                         const QString *selection);

    // A list holds any pick the screen can make: a branch's schedules over many years are some
    // hundred thousand keys. The file's bound follows from it (a key of 14 characters takes
    // under 50 bytes with its quotes, comma and indentation) and still keeps a wrong path (a
    // large file) from filling memory.
    static constexpr qsizetype maxListKeys = 1'000'000;
    static constexpr qint64 maxBytes = 48 * 1024 * 1024;
    static_assert(maxBytes >= 64 * 1024 + maxListKeys * 50);

    // The file checked whole: throws kdr::Exception naming the file and what is wrong.
    QJsonObject read(const QString &path) const;
    QJsonObject parse(const QByteArray &data, const QString &path) const;

    // How one key went while applying: `starting` before the key's controls are touched,
    // `done` after; false from `done` stops.
    struct Steps
    {
        std::function<void(const QString &key)> starting;
        std::function<bool(const QString &key)> done;
    };
    // Fills the form from checked filters, in the order the set declares its keys; a period
    // rule is resolved for `today`. Pickers are answered from the file: a key the list does
    // not offer is told to the user as a pick of it would be, and the others are picked.
    void apply(TForm *form, const QJsonObject &filters, const QDate &today, const Steps &steps = {}) const;
    // Reads and applies a file over the form's defaults: a key the file leaves out is at its
    // default. False, after telling the user, when the file cannot be read.
    bool open(TForm *form, const QString &path) const;

    // The form's filters as the file holds them.
    QJsonObject current(const TForm *form) const;
    // The file's text: the keys in the set's order, one to a line.
    QByteArray text(const QJsonObject &filters) const;
    // Writes the form's filters whole or not at all; throws kdr::Exception naming the file.
    void save(const TForm *form, const QString &path) const;

    // Called when the form is created, before any preset: the boxes get their period rules and
    // the definition's state is kept as the form's defaults (a branch's default is the host's).
    void attach(TForm *form) const;
    // The form back at its defaults, through the same path as opening a set.
    void restoreDefaults(TForm *form) const;
    // A period rule in force gets the dates of today: a run that starts now.
    void resolvePeriods(TForm *form) const;
    // "Próximo mês" while a rule is in force on the period, else empty.
    QString periodLabel(const TForm *form) const;

    // The key a control of the form stands for; empty when none.
    QString keyOf(const TForm *form, const QWidget *control) const;

private:
    enum class Kind { Branch, Period, Choices, AllOrList };
    struct Entry
    {
        Kind kind;
        QStringList keys;     // Period: from, to, rule
        QStringList controls; // Period: from, to; AllOrList: all, list, button; Choices: the boxes
        QList<Choice> choices;
        const QString *selection = nullptr;
    };

    QStringList keys() const;
    void check(const QJsonObject &o, const QString &path) const;
    void fill(TForm *form, const QJsonObject &filters) const;
    void applyEntry(TForm *form, const Entry &e, const QString &key, const QJsonObject &o, const QDate &today,
                    QQueue<QStringList> &picks) const;

    QList<Entry> m_entries;
};

// Filter files as the user keeps them: the recent ones, and the filters last used when the
// user asked to have them back (off unless asked), in the user's own state.
namespace FilterFiles {

constexpr int recentCount = 8;
KDR_EXPORT QStringList recent();
KDR_EXPORT void addRecent(const QString &path);
KDR_EXPORT bool remembering();
KDR_EXPORT void setRemembering(bool on);
// The file of a screen's last filters, by its code.
KDR_EXPORT QString rememberedPath(const QString &screenCode);
// A new screen of the user's: from now on its filters are remembered whenever it is used (when
// the user keeps them), and it starts from `asked` when given, else from the filters last
// used when the user keeps them, else at its defaults. The file is opened as the user would
// open a set, once the event loop runs again (after the launch that shows the screen).
KDR_EXPORT void startScreen(TfrmReportBase *screen, const QString &asked = {});

} // namespace FilterFiles

} // namespace kdr
