// Behaviours of the standard controls that screens rely on: when OnChange, OnClick and
// OnExit run, radio exclusivity, and the masked edit's text rule.
#include "core/exception.h"
#include "services/services.h"
#include "support/scriptedinteraction.h"
#include "vcl/accessibility.h"
#include "vcl/application.h"
#include "vcl/stdctrls.h"
#include "vcl/tform.h"
#include "vcl/tmaskedit.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace kdr;

namespace {

// A shown, active window with the controls an exit test moves between.
struct FocusFixture
{
    // Owns both controls, which are its children and go away with it.
    std::unique_ptr<QWidget> window{new QWidget};
    QWidget *first = nullptr;
    TEdit *next = nullptr;

    // A kind other than "edit" or "radio" gets a check box.
    explicit FocusFixture(const QString &kind)
    {
        auto *layout = new QVBoxLayout(window.get());
        if (kind == QLatin1String("edit"))
            first = new TEdit(window.get());
        else if (kind == QLatin1String("radio"))
            first = new TRadioButton(window.get());
        else
            first = new TCheckBox(window.get());
        first->setFocusPolicy(Qt::StrongFocus); // buttons take Tab focus on every style
        next = new TEdit(window.get());
        layout->addWidget(first);
        layout->addWidget(next);
        window->show();
        // Activation may complete later, so a test still has to wait for the window to be active
        // before it moves the focus.
        QApplication::setActiveWindow(window.get());
        window->activateWindow();
    }

    // The three control classes are reached through a QWidget pointer, which has no OnExit, so the
    // real class is found by casting. The last cast needs no test because the constructor builds
    // nothing but these three.
    TNotifyEvent &onExit() const
    {
        if (auto *e = qobject_cast<TEdit *>(first))
            return e->OnExit;
        if (auto *r = qobject_cast<TRadioButton *>(first))
            return r->OnExit;
        return qobject_cast<TCheckBox *>(first)->OnExit;
    }
};

// A form as a screen has it: a box with an exit check, then buttons and a check box that act
// on what the box holds. Tab order: box, CSV, Executar (default), Lista, next.
struct ActionFixture
{
    std::unique_ptr<TForm> form{new TForm};
    // Members are initialized in the order declared, so the form exists before its children, and
    // Qt's focus chain follows the order the children are created. Moving a line here changes the
    // tab order that the Tab gesture relies on.
    TEdit *box = new TEdit(form.get());
    TButton *csv = new TButton(form.get());
    TButton *run = new TButton(form.get());
    TCheckBox *list = new TCheckBox(form.get());
    TEdit *next = new TEdit(form.get());
    QStringList acted; // what each action saw in the box, by control

    ActionFixture()
    {
        auto *layout = new QVBoxLayout(form.get());
        // The letter after the ampersand is the shortcut: Alt+S here and Alt+L for the check box,
        // as the gesture rows press them.
        csv->setText(QStringLiteral("C&SV"));
        run->setText(QStringLiteral("&Executar"));
        run->setDefault(true);
        list->setText(QStringLiteral("&Lista"));
        for (QWidget *w : std::initializer_list<QWidget *>{box, csv, run, list, next}) {
            w->setFocusPolicy(Qt::StrongFocus); // buttons take Tab focus on every style
            layout->addWidget(w);
        }
        // The text is read when the action runs, not when the test ends, so "csv:0001" shows both
        // who acted and that the exit check had already completed the code.
        csv->OnClick.set([this](QObject *) { acted.append(QStringLiteral("csv:") + box->text()); });
        run->OnClick.set([this](QObject *) { acted.append(QStringLiteral("run:") + box->text()); });
        list->OnClick.set([this](QObject *) { acted.append(QStringLiteral("list:") + box->text()); });
        form->show();
        QApplication::setActiveWindow(form.get());
        form->activateWindow();
    }
};

// Counts the paints the window system and Refresh cause.
class PaintCountingForm : public TForm
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Counted before the base class paints, so a paint is counted once whatever the form
        // draws.
        ++paints;
        TForm::paintEvent(event);
    }
};

// "1" for each checked radio, "0" otherwise, in order.
QString states(const QList<TRadioButton *> &radios)
{
    QString s;
    for (const TRadioButton *r : radios)
        s += r->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

} // namespace

// Qt Test calls a slot once per row of the table its _data partner fills, so the column names and
// types there must match the QFETCH lines in the slot.
class TestVclControls : public QObject
{
    Q_OBJECT

private slots:
    void editOnChange_data();
    void editOnChange();
    void radioClick_data();
    void radioClick();
    void checkBoxClick_data();
    void checkBoxClick();
    void onExit_data();
    void onExit();
    void buttonActsOnlyPastTheExitCheck_data();
    void buttonActsOnlyPastTheExitCheck();
    void maskedText_data();
    void maskedText();
    void maskedOnChange();
    void refreshPaintsOnce();
    void liveBoxSaysItsText_data();
    void liveBoxSaysItsText();
};

void TestVclControls::editOnChange_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("how");   // code | typed
    QTest::addColumn<QString>("input");
    // An empty list means OnChange must not run at all, which differs from a list holding one
    // empty text, as when a filled box is cleared.
    QTest::addColumn<QStringList>("seen"); // the text each OnChange saw

    QTest::newRow("new text set by code") << "abc" << "code" << "abd" << QStringList{"abd"};
    QTest::newRow("same text set by code") << "abc" << "code" << "abc" << QStringList{};
    QTest::newRow("text cleared by code") << "abc" << "code" << "" << QStringList{""};
    QTest::newRow("empty box set empty") << "" << "code" << "" << QStringList{};
    // Typing is a change per key, so the handler sees "1" and then "12", not just the final text.
    QTest::newRow("each typed character") << "" << "typed" << "12" << QStringList{"1", "12"};
    QTest::newRow("Text property written") << "abc" << "property" << "xyz" << QStringList{"xyz"};
}

void TestVclControls::editOnChange()
{
    QFETCH(QString, initial);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QStringList, seen);

    TEdit edit;
    edit.setText(initial);
    QStringList got;
    // Attached after the initial text is set, so that first change is not in the list.
    edit.OnChange.set([&](QObject *sender) {
        QCOMPARE(sender, &edit);
        got << edit.text();
    });
    if (how == QLatin1String("code"))
        edit.setText(input);
    else if (how == QLatin1String("property"))
        edit.setProperty("Text", input);
    else
        QTest::keyClicks(&edit, input);
    QCOMPARE(got, seen);
}

void TestVclControls::radioClick_data()
{
    // Radios 0..2 share a parent; radio 3 sits in another one and is checked.
    QTest::addColumn<QString>("action"); // user | code-on | code-off | space
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("after");  // checked state of radios 0..3
    QTest::addColumn<QString>("clicks"); // OnClick count of radios 0..3
    QTest::addColumn<QString>("seenInHandler"); // states when the handler ran

    // The start is "1001". Clicking radio 1 also unchecks radio 0, giving "0101", but the clicks
    // are "0100": the radio that loses its mark gets no OnClick.
    QTest::newRow("user clicks an unchecked radio") << "user" << 1 << "0101" << "0100" << "0101";
    QTest::newRow("code checks a radio") << "code-on" << 2 << "0011" << "0010" << "0011";
    QTest::newRow("space on an unchecked radio") << "space" << 2 << "0011" << "0010" << "0011";
    QTest::newRow("user clicks the checked radio") << "user" << 0 << "1001" << "0000" << "";
    QTest::newRow("code checks the checked radio") << "code-on" << 0 << "1001" << "0000" << "";
    // A plain auto-exclusive Qt radio refuses to be unchecked by code while it is the checked one.
    // Here the group must end up with none checked, "0001", and without an OnClick.
    QTest::newRow("code unchecks the checked radio") << "code-off" << 0 << "0001" << "0000" << "";
    QTest::newRow("code unchecks an unchecked radio") << "code-off" << 1 << "1001" << "0000" << "";
    QTest::newRow("other parent keeps its radio") << "code-on" << 3 << "1001" << "0000" << "";
}

void TestVclControls::radioClick()
{
    QFETCH(QString, action);
    QFETCH(int, target);
    QFETCH(QString, after);
    QFETCH(QString, clicks);
    QFETCH(QString, seenInHandler);

    QWidget window;
    // Radios exclude one another within a parent, so two parents make two independent groups.
    auto *groupA = new QWidget(&window);
    auto *groupB = new QWidget(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(groupA);
    layout->addWidget(groupB);
    auto *layoutA = new QVBoxLayout(groupA);
    QList<TRadioButton *> radios;
    for (int i = 0; i < 3; ++i) {
        radios << new TRadioButton(groupA);
        radios.last()->setText(QStringLiteral("Opção %1").arg(i));
        layoutA->addWidget(radios.last());
    }
    radios << new TRadioButton(groupB);
    (new QVBoxLayout(groupB))->addWidget(radios.last());
    // Checked before the handlers are attached, so this setup counts as no click; both stay
    // checked because they sit in different groups.
    radios.at(0)->setChecked(true);
    radios.at(3)->setChecked(true);
    window.show();

    // One digit per radio, raised by the handler, so a handler that ran twice for one action shows
    // as '2' and fails the comparison.
    QString counts(radios.size(), QLatin1Char('0'));
    QString seen;
    for (int i = 0; i < radios.size(); ++i)
        radios.at(i)->OnClick.set([&, i](QObject *) {
            counts[i] = QChar(counts.at(i).unicode() + 1);
            // Taken inside the handler to prove the old radio is already unchecked when OnClick
            // runs; it stays empty when no handler ran.
            seen = states(radios);
        });

    TRadioButton *r = radios.at(target);
    if (action == QLatin1String("user"))
        QTest::mouseClick(r, Qt::LeftButton, {}, r->rect().center());
    else if (action == QLatin1String("space"))
        QTest::keyClick(r, Qt::Key_Space);
    else
        r->setChecked(action == QLatin1String("code-on"));

    QCOMPARE(states(radios), after);
    QCOMPARE(counts, clicks);
    QCOMPARE(seen, seenInHandler);
}

void TestVclControls::checkBoxClick_data()
{
    QTest::addColumn<bool>("initial");
    QTest::addColumn<QString>("action"); // user | space | code-on | code-off
    QTest::addColumn<bool>("after");
    QTest::addColumn<int>("clicks");

    // Unlike a radio, a check box reports both directions: ticking and unticking count one click
    // each, by the user or by code. Setting the state it already has counts none.
    QTest::newRow("user ticks") << false << "user" << true << 1;
    QTest::newRow("user unticks") << true << "user" << false << 1;
    QTest::newRow("space ticks") << false << "space" << true << 1;
    QTest::newRow("code ticks") << false << "code-on" << true << 1;
    QTest::newRow("code unticks") << true << "code-off" << false << 1;
    QTest::newRow("code sets the same state") << true << "code-on" << true << 0;
    QTest::newRow("Checked property written") << false << "property" << true << 1;
}

void TestVclControls::checkBoxClick()
{
    QFETCH(bool, initial);
    QFETCH(QString, action);
    QFETCH(bool, after);
    QFETCH(int, clicks);

    TCheckBox box;
    box.setText(QStringLiteral("Ativo"));
    // Set before the handler is attached, so a box that starts ticked has no click counted yet.
    box.setChecked(initial);
    box.show();
    int count = 0;
    // Starts as the opposite of the expected state, so the last check cannot pass unless the
    // handler stored the new one.
    bool seen = !after;
    box.OnClick.set([&](QObject *) {
        ++count;
        seen = box.isChecked();
    });
    if (action == QLatin1String("user"))
        QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    else if (action == QLatin1String("space"))
        QTest::keyClick(&box, Qt::Key_Space);
    else if (action == QLatin1String("property"))
        box.setProperty("Checked", after);
    else
        box.setChecked(action == QLatin1String("code-on"));
    QCOMPARE(box.isChecked(), after);
    QCOMPARE(count, clicks);
    // Rows that expect no click leave seen at its starting value, which would not match.
    if (clicks)
        QCOMPARE(seen, after); // the handler sees the new state
}

void TestVclControls::onExit_data()
{
    QTest::addColumn<QString>("kind");   // edit | radio | check
    QTest::addColumn<QString>("action"); // tab | click | setfocus | deactivate | popup
    QTest::addColumn<int>("exits");

    // A deactivated window takes the focus away without the user moving to another control, so
    // those rows expect no exit; Tab and SetFocus within the window expect one.
    for (const char *kind : {"edit", "radio", "check"}) {
        QTest::addRow("%s: Tab to the next control", kind) << kind << "tab" << 1;
        QTest::addRow("%s: SetFocus on another control", kind) << kind << "setfocus" << 1;
        QTest::addRow("%s: window deactivated", kind) << kind << "deactivate" << 0;
    }
    QTest::newRow("edit: click on another control") << "edit" << "click" << 1;
    QTest::newRow("edit: popup menu opened") << "edit" << "popup" << 0;
}

void TestVclControls::onExit()
{
    QFETCH(QString, kind);
    QFETCH(QString, action);
    QFETCH(int, exits);

    FocusFixture f(kind);
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // The focus has to be on the control before the handler is attached and the action starts, or
    // there would be nothing to leave.
    f.first->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(f.first->hasFocus());
    int count = 0;
    f.onExit().set([&](QObject *sender) {
        QCOMPARE(sender, f.first);
        ++count;
    });

    if (action == QLatin1String("tab")) {
        QTest::keyClick(f.first, Qt::Key_Tab);
        QTRY_VERIFY(f.next->hasFocus());
    } else if (action == QLatin1String("click")) {
        QTest::mouseClick(f.next, Qt::LeftButton);
        QTRY_VERIFY(f.next->hasFocus());
    } else if (action == QLatin1String("setfocus")) {
        // Goes through the library's SetFocus rather than QWidget's, so ActiveControl() is checked
        // along with the real focus.
        SetFocus(f.next);
        QTRY_VERIFY(f.next->hasFocus());
        QCOMPARE(TScreen::instance().ActiveControl(), f.next);
    } else if (action == QLatin1String("deactivate")) {
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(!f.first->hasFocus());
        // Compared while the other window is still active, before the focus comes back; this
        // branch returns early and does not reach the comparison at the end.
        QCOMPARE(count, exits);
        // Coming back and leaving for real still counts once.
        QApplication::setActiveWindow(f.window.get());
        QTRY_VERIFY(f.first->hasFocus());
        return;
    } else {
        // The menu is opened and closed again while the edit is the control in use; neither step
        // may count as an exit.
        QMenu menu(f.window.get());
        menu.addAction(QStringLiteral("Copiar"));
        menu.popup(f.first->mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(menu.isVisible());
        menu.close();
    }
    QCOMPARE(count, exits);
}

void TestVclControls::buttonActsOnlyPastTheExitCheck_data()
{
    QTest::addColumn<QString>("gesture"); // alt+s | return | tab+space | click | alt+l
    QTest::addColumn<QString>("check");   // passes | aborts | aborts, focus back | error
    QTest::addColumn<QString>("acted");   // the action that ran and the box it saw, or empty

    const QList<std::pair<const char *, const char *>> gestures = {
        {"Alt+S, the CSV button's shortcut", "alt+s"},
        {"Return, the default button", "return"},
        {"Tab to the CSV button, then Space", "tab+space"},
        {"mouse click on the CSV button", "click"},
        {"Alt+L, a check box's shortcut", "alt+l"},
    };
    for (const auto &[name, gesture] : gestures) {
        // The expected entry names the control the gesture reaches, and its "0001" is the typed
        // "1" after the passing check has padded it. The failing rows expect an empty text,
        // meaning no action at all.
        const QString acted = QLatin1String(gesture) == QLatin1String("return")  ? QStringLiteral("run:0001")
                              : QLatin1String(gesture) == QLatin1String("alt+l") ? QStringLiteral("list:0001")
                                                                                 : QStringLiteral("csv:0001");
        QTest::addRow("%s, check passes", name) << gesture << "passes" << acted;
        QTest::addRow("%s, check aborts", name) << gesture << "aborts" << QString();
        QTest::addRow("%s, check aborts and takes the focus back", name) << gesture << "aborts, focus back" << QString();
        QTest::addRow("%s, check reports an error", name) << gesture << "error" << QString();
    }
}

// Types "1" into the box, makes one gesture that would leave it and press a control, and then
// checks that the control acted on the completed code, or that it did not act and the box kept the
// focus.
void TestVclControls::buttonActsOnlyPastTheExitCheck()
{
    QFETCH(QString, gesture);
    QFETCH(QString, check);
    QFETCH(QString, acted);
    // Declared before the form, so it is destroyed after it and an error shown while the form goes
    // away still lands here instead of in a real message.
    ScriptedInteraction user;
    ActionFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    // The check completes the code as the screen's does, or refuses it.
    f.box->OnExit.set([&](QObject *) {
        if (check == QLatin1String("passes")) {
            // "1" becomes "0001"; a text already four or more characters long is left as it is.
            f.box->setText(f.box->text().rightJustified(4, QLatin1Char('0')));
            return;
        }
        // Both abort rows go on to ShowError below, this one after asking for the focus itself,
        // while the error row throws instead. All three must end in the same single message.
        if (check == QLatin1String("aborts, focus back"))
            SetFocus(f.box);
        if (check == QLatin1String("error"))
            throw Exception(QStringLiteral("Filial não cadastrada."));
        ShowError(QStringLiteral("Filial não cadastrada."), true);
    });
    f.box->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(f.box->hasFocus());
    QTest::keyClick(f.box, Qt::Key_1);
    QCOMPARE(f.box->text(), QStringLiteral("1"));

    // The CSV button is the target of three gestures; the Alt+L and Return branches replace it.
    QAbstractButton *target = f.csv;
    if (gesture == QLatin1String("alt+s")) {
        QTest::keyClick(f.box, Qt::Key_S, Qt::AltModifier);
    } else if (gesture == QLatin1String("alt+l")) {
        target = f.list;
        QTest::keyClick(f.box, Qt::Key_L, Qt::AltModifier);
    } else if (gesture == QLatin1String("return")) {
        target = f.run;
        QTest::keyClick(f.box, Qt::Key_Return);
    } else if (gesture == QLatin1String("tab+space")) {
        QTest::keyClick(f.box, Qt::Key_Tab);
        // Space goes wherever the focus is: the button, or the box that kept it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    } else {
        QTest::mouseClick(f.csv, Qt::LeftButton);
    }

    if (!acted.isEmpty()) {
        // A shortcut shows the button pressed for a moment before it acts.
        QTRY_COMPARE(f.acted, QStringList{acted});
        // An action that ran must also have moved the focus, even when a shortcut or Return
        // started it from the box.
        QCOMPARE(QApplication::focusWidget(), target);
        QVERIFY(user.errorTexts().isEmpty());
    } else {
        // A button left down would show a press that was begun and never finished.
        QVERIFY(!target->isDown());
        // The wait outlasts the moment a shortcut shows its button pressed, so an action that
        // comes late is still caught. Comparing at once could pass too early.
        QTest::qWait(150);
        QCOMPARE(f.acted, QStringList());
        QCOMPARE(QApplication::focusWidget(), f.box);
        // Exactly one message: a check that ran twice for one gesture would list it twice.
        QCOMPARE(user.errorTexts(), QStringList{QStringLiteral("Filial não cadastrada.")});
        // Not compared for equality, because with Tab and Space the focus stays in the box and the
        // space is typed there, leaving "1 ".
        QVERIFY(f.box->text().startsWith(QLatin1Char('1')));
    }
}

void TestVclControls::maskedText_data()
{
    QTest::addColumn<QString>("how"); // typed | pasted | code | property
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");

    // The four ways of entering a text share the same rows because the rule must give the same
    // result for all of them.
    for (const char *how : {"typed", "pasted", "code", "property"}) {
        // From "ab-1c9" the hyphen is dropped and the letters become capitals, giving A, B, 1, C;
        // the 9 would be a fifth character and is cut.
        QTest::addRow("%s: separator dropped, capitals, four at most", how) << how << "ab-1c9" << "AB1C";
        // The dropped characters take up no place: eight characters go in and S, P, 0 and 1 fill
        // the four allowed.
        QTest::addRow("%s: blanks and punctuation dropped", how) << how << " s.p 0/1" << "SP01";
        QTest::addRow("%s: digits only", how) << how << "12" << "12";
        QTest::addRow("%s: nothing acceptable", how) << how << "-./ " << "";
    }
    QTest::newRow("code: empty") << "code" << "" << "";
}

void TestVclControls::maskedText()
{
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, text);

    QWidget window;
    auto *edit = new TMaskEdit(&window);
    // The expected texts in the rows depend on this mask: four places, letters and digits,
    // capitals.
    edit->setEditMask(QStringLiteral(">aaaa;0; "));
    (new QVBoxLayout(&window))->addWidget(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();

    if (how == QLatin1String("typed")) {
        QTest::keyClicks(edit, input);
    } else if (how == QLatin1String("pasted")) {
        QApplication::clipboard()->setText(input);
        edit->paste();
    } else if (how == QLatin1String("code")) {
        edit->setText(input);
    } else {
        // setProperty returns false for a name the class does not declare, so this also fails if
        // Text stops being a real property.
        QVERIFY(edit->setProperty("Text", input));
    }
    QCOMPARE(edit->text(), text);
    // The Text property must read back the filtered text, not what was passed in.
    QCOMPARE(edit->property("Text").toString(), text);
}

void TestVclControls::maskedOnChange()
{
    // The rule applies before OnChange: a text that filters to the one shown is no change.
    TMaskEdit edit;
    edit.setEditMask(QStringLiteral(">aaaa;0; "));
    // Already shown as "SP01" when the handler is attached below, so the next text is compared
    // with that.
    edit.setText(QStringLiteral("sp01"));
    QStringList seen;
    edit.OnChange.set([&](QObject *) { seen << edit.text(); });
    // Without its hyphens and in capitals this is "SP01" again, so OnChange stays quiet although
    // the string passed differs.
    edit.setText(QStringLiteral("s-p-0-1"));
    QCOMPARE(seen, QStringList{});
    // The fifth character is cut before the handler runs, so it sees "MG01" and never "MG01X".
    edit.setText(QStringLiteral("mg01x"));
    QCOMPARE(seen, QStringList{QStringLiteral("MG01")});
}

// Refresh repaints the whole form, but requests made before the next paint (the activation that
// follows the first show, or several in a row) are one paint, not one each.
void TestVclControls::refreshPaintsOnce()
{
    PaintCountingForm form;
    form.resize(200, 100);
    form.show();
    // Asked for before the first paint, so it has to merge with the paint that showing the form
    // causes.
    form.Refresh();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(form.paints >= 1);
    // QTRY_VERIFY returns at the first paint; the pause gives a second one time to arrive before
    // the exact count is checked.
    QTest::qWait(50);
    QCOMPARE(form.paints, 1);

    // Only the count of paints starts again; the form's own refreshCount() goes on, which the last
    // check relies on.
    form.paints = 0;
    form.Refresh();
    form.Refresh();
    QTRY_COMPARE(form.paints, 1);
    QTest::qWait(50);
    QCOMPARE(form.paints, 1);
    // Counts requests, not paints: one before the first paint and two after it, against two paints
    // in all.
    QCOMPARE(form.refreshCount(), 3);
}

// A box the definition marks AccessibleLive (a name shown for a code) says each text code
// sets while it is on screen; any other box, or one not yet shown, says nothing.
void TestVclControls::liveBoxSaysItsText_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("said");

    QTest::newRow("live and shown") << true << true << "Filial Campinas";
    // The text is set while nothing is on screen, so it must not be announced.
    QTest::newRow("live, the window not shown yet") << true << false << "";
    QTest::newRow("not live") << false << true << "";
}

void TestVclControls::liveBoxSaysItsText()
{
    QFETCH(bool, live);
    QFETCH(bool, shown);
    QFETCH(QString, said);

    QWidget window;
    auto *box = new TEdit(&window);
    // A disabled box cannot take the focus, so the change has to be announced without the user
    // reaching the box.
    box->setEnabled(false);
    box->setProperty("AccessibleLive", live); // as the definition's common property sets it
    // Has to come before the text is set, since being on screen at that moment is what the row
    // tests.
    if (shown)
        window.show();
    box->setText(QStringLiteral("Filial Campinas"));
    // There may be no announcement widget when nothing was said; null is then read as the empty
    // text those rows expect.
    QWidget *note = Accessibility::announcement(&window);
    QCOMPARE(note ? note->accessibleName() : QString(), said);
}

// Creates the QApplication the widgets need and runs the slots. The moc include after it is
// required because a Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestVclControls)
#include "tst_vclcontrols.moc"
