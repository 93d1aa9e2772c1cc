#include "vcl/controlprops.h"

#include "core/exception.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QPalette>
#include <QSet>
#include <QWidget>

namespace kdr::ControlProperties {

namespace {

const QSet<QString> &names()
{
    static const QSet<QString> n = {
        QStringLiteral("Left"),  QStringLiteral("Top"),        QStringLiteral("Width"),
        QStringLiteral("Height"), QStringLiteral("TabOrder"),  QStringLiteral("TabStop"),
        QStringLiteral("Enabled"), QStringLiteral("Visible"),  QStringLiteral("Hint"),
        QStringLiteral("ShowHint"), QStringLiteral("ParentShowHint"), QStringLiteral("Color"),
        QStringLiteral("ParentColor"), QStringLiteral("Font"), QStringLiteral("ParentFont"),
        QStringLiteral("Align"), QStringLiteral("AccessibleName"), QStringLiteral("AccessibleDescription"),
        QStringLiteral("AccessibleLive"),
    };
    return n;
}

int toInt(const QVariant &v, const QString &name)
{
    bool ok = false;
    const int i = v.toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("A propriedade %1 espera um número inteiro.").arg(name));
    return i;
}

// The font database's own list, not QFontDatabase::hasFamily, which asks the font system
// anew on every call; the list is read once, the answers do not change while we run.
bool installedFamily(const QString &name)
{
    static QHash<QString, bool> installed;
    auto it = installed.find(name);
    if (it == installed.end())
        it = installed.insert(name, QFontDatabase::families().contains(name, Qt::CaseInsensitive));
    return *it;
}

// The metric-compatible sans that stands in for a missing family: the first installed.
const QString &standIn()
{
    static const QString family = [] {
        for (const QString &candidate : {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}) {
            if (installedFamily(candidate))
                return candidate;
        }
        return QStringLiteral("Sans Serif");
    }();
    return family;
}

void applyFont(QWidget *w, const QVariantMap &f)
{
    QFont font = w->font();
    // The definitions name the narrow screen fonts of older desktops; where such a family is
    // not installed, a metric-compatible sans one pixel smaller keeps captions inside the
    // sizes the definitions give.
    bool substituted = false;
    if (f.contains(QStringLiteral("Name"))) {
        const QString name = f.value(QStringLiteral("Name")).toString();
        substituted = !installedFamily(name);
        // One family, never a list: a list makes the font system look up the fallbacks of
        // each font at once, and a family known to be missing would send every lookup
        // through its substitution search before the stand-in is found.
        font.setFamilies({substituted ? standIn() : name});
    }
    if (f.contains(QStringLiteral("Height"))) {
        // A negative height is the character height in pixels, as the definitions give it.
        const int h = f.value(QStringLiteral("Height")).toInt();
        const int px = h < 0 ? -h : qMax(1, h * 3 / 4);
        font.setPixelSize(substituted ? qMax(1, px - 1) : px);
    }
    const QStringList style = f.value(QStringLiteral("Style")).toStringList();
    font.setBold(style.contains(QStringLiteral("fsBold")));
    font.setItalic(style.contains(QStringLiteral("fsItalic")));
    font.setUnderline(style.contains(QStringLiteral("fsUnderline")));
    w->setFont(font);
    if (f.contains(QStringLiteral("Color"))) {
        QPalette p = w->palette();
        const QColor c = colorFromName(f.value(QStringLiteral("Color")).toString());
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        p.setColor(QPalette::ButtonText, c);
        w->setPalette(p);
    }
}

void applyColor(QWidget *w, const QString &name)
{
    bool ok = false;
    const QColor c = colorFromName(name, &ok);
    if (!ok)
        throw Exception(QStringLiteral("Cor desconhecida: %1.").arg(name));
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    // A disabled box keeps the colour it was given.
    p.setColor(QPalette::Disabled, QPalette::Base, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

bool readFromWidget(const QString &name)
{
    static const QSet<QString> n = {
        QStringLiteral("Left"),   QStringLiteral("Top"),     QStringLiteral("Width"),
        QStringLiteral("Height"), QStringLiteral("Enabled"), QStringLiteral("Visible"),
        QStringLiteral("TabStop"), QStringLiteral("Hint"),   QStringLiteral("AccessibleName"),
        QStringLiteral("AccessibleDescription"),
    };
    return n.contains(name);
}

} // namespace

bool isControlProperty(const QString &name)
{
    return names().contains(name);
}

QColor colorFromName(const QString &name, bool *ok)
{
    static const QHash<QString, QColor> table = {
        {QStringLiteral("clInfoBk"), QColor(255, 255, 225)},   {QStringLiteral("clMenu"), QColor(240, 240, 240)},
        {QStringLiteral("clBtnFace"), QColor(240, 240, 240)},  {QStringLiteral("clWindow"), QColor(255, 255, 255)},
        {QStringLiteral("clWindowText"), QColor(0, 0, 0)},     {QStringLiteral("clBlack"), QColor(0, 0, 0)},
        {QStringLiteral("clWhite"), QColor(255, 255, 255)},    {QStringLiteral("clGray"), QColor(128, 128, 128)},
        {QStringLiteral("clSilver"), QColor(192, 192, 192)},   {QStringLiteral("clBlue"), QColor(0, 0, 255)},
        {QStringLiteral("clNavy"), QColor(0, 0, 128)},         {QStringLiteral("clRed"), QColor(255, 0, 0)},
        {QStringLiteral("clMaroon"), QColor(128, 0, 0)},       {QStringLiteral("clGreen"), QColor(0, 128, 0)},
        {QStringLiteral("clOlive"), QColor(128, 128, 0)},      {QStringLiteral("clHighlight"), QColor(0, 120, 215)},
    };
    const auto it = table.constFind(name);
    if (it != table.cend()) {
        if (ok)
            *ok = true;
        return *it;
    }
    const QColor c = QColor::fromString(name);
    if (ok)
        *ok = c.isValid() && name.startsWith(QLatin1Char('#'));
    return c;
}

void apply(QWidget *w, const QString &name, const QVariant &value)
{
    if (name == QLatin1String("Left"))
        w->move(toInt(value, name), w->y());
    else if (name == QLatin1String("Top"))
        w->move(w->x(), toInt(value, name));
    else if (name == QLatin1String("Width"))
        w->resize(toInt(value, name), w->height());
    else if (name == QLatin1String("Height"))
        w->resize(w->width(), toInt(value, name));
    else if (name == QLatin1String("Enabled"))
        w->setEnabled(value.toBool());
    else if (name == QLatin1String("Visible"))
        w->setVisible(value.toBool());
    else if (name == QLatin1String("Hint"))
        w->setToolTip(value.toString());
    else if (name == QLatin1String("TabStop"))
        w->setFocusPolicy(value.toBool() ? Qt::StrongFocus : Qt::NoFocus);
    else if (name == QLatin1String("Color"))
        applyColor(w, value.toString());
    else if (name == QLatin1String("Font"))
        applyFont(w, value.toMap());
    else if (name == QLatin1String("TabOrder"))
        toInt(value, name);
    else if (name == QLatin1String("AccessibleName"))
        w->setAccessibleName(value.toString()); // captioned controls are named by their caption already
    else if (name == QLatin1String("AccessibleDescription"))
        w->setAccessibleDescription(value.toString()); // read in place of the hint
    // What read() takes from the widget itself is not kept twice: a dynamic property costs an
    // event per control and property at every form creation.
    if (!readFromWidget(name))
        w->setProperty(name.toLatin1().constData(), value);
}

QVariant read(const QObject *o, const QString &name)
{
    const QWidget *w = qobject_cast<const QWidget *>(o);
    if (w && isControlProperty(name)) {
        if (name == QLatin1String("Left"))
            return w->x();
        if (name == QLatin1String("Top"))
            return w->y();
        if (name == QLatin1String("Width"))
            return w->width();
        if (name == QLatin1String("Height"))
            return w->height();
        if (name == QLatin1String("Enabled"))
            return !w->testAttribute(Qt::WA_ForceDisabled);
        // Read from the widget, so a control no definition touched still reads its state.
        if (name == QLatin1String("Visible"))
            return !w->isHidden();
        if (name == QLatin1String("TabStop"))
            return bool(w->focusPolicy() & Qt::TabFocus);
        if (name == QLatin1String("Hint"))
            return w->toolTip();
        if (name == QLatin1String("AccessibleName"))
            return w->accessibleName();
        if (name == QLatin1String("AccessibleDescription"))
            return w->accessibleDescription();
    }
    return o->property(name.toLatin1().constData());
}

} // namespace kdr::ControlProperties
