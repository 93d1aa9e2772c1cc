#include "vcl/accessibility.h"

#include "vcl/stdctrls.h"

#include <QAccessibleWidget>

namespace kdr::Accessibility {

namespace {

// "&Lista" reads "Lista"; "&&" stands for one "&".
QString withoutMnemonic(const QString &caption)
{
    QString s;
    s.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && ++i >= caption.size())
            break;
        s.append(caption.at(i));
    }
    return s;
}

// A TRadioButton keeps its group exclusive itself (code must be able to uncheck the checked
// radio), so Qt, seeing no auto-exclusion, would call it a check box.
class RadioButtonAccessible : public QAccessibleWidget
{
public:
    explicit RadioButtonAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::RadioButton)
    {
        addControllingSignal(QStringLiteral("toggled(bool)"));
    }

    // Named by its caption before the group box around it, which Qt would take first.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return withoutMnemonic(button()->text());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction() && widget()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("kdr::TRadioButton") && object && object->isWidgetType())
        return new RadioButtonAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace kdr::Accessibility
