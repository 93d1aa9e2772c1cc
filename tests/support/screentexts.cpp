/*
 * Gathers texts from live widgets, Qt Linguist catalogues and JSON form definitions, and finds
 * captions too wide for their controls. plain() is the shared step: texts from each source pass
 * through it, so a caption with a mnemonic and its catalogue entry come out as the same string.
 * collect() keeps repeats and the place of each text, while catalogue() and definitionTexts()
 * return plain sets. cutCaptions() stands apart and needs the window on screen, since it reads
 * real widths.
 */
#include "screentexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QXmlStreamReader>

namespace ScreenTexts {

namespace {

// An unnamed widget goes by its class name. The window's name is put in front unless it is empty
// or the widget is the window itself.
QString nameOf(const QWidget *w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    const QWidget *window = w->window();
    if (window && window != w && !window->objectName().isEmpty())
        name = window->objectName() + QLatin1Char('/') + name;
    return name;
}

// Drops a text that is blank once cleaned, so callers can pass unset properties without checking
// them first.
void add(QList<Shown> &out, const QWidget *w, const char *what, const QString &text)
{
    const QString p = plain(text);
    if (!p.trimmed().isEmpty())
        out.append({nameOf(w) + QLatin1Char(' ') + QLatin1String(what), p});
}

// Goes down into submenus, reporting their entries under the same w. A hidden entry takes its
// whole submenu with it.
void addActions(QList<Shown> &out, const QWidget *w, const QList<QAction *> &actions)
{
    for (const QAction *a : actions) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        add(out, w, "menu entry", a->text());
        if (a->menu())
            addActions(out, w, a->menu()->actions());
    }
}

// Hiding a parent does not mark its children hidden, so the chain up to root is checked. Ancestors
// above root do not count.
bool shown(const QWidget *w, const QWidget *root)
{
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        if (p->isHidden())
            return false;
        if (p == root)
            return true;
    }
    return true;
}

} // namespace

// Cuts at the first tab, then drops each '&' and keeps the character after it as it is:
// "&Open\tCtrl+O" gives "Open" and "A && B" gives "A & B". A lone '&' at the very end stays.
QString plain(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0);
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size()) {
            ++i;
            out += text.at(i);
            continue;
        }
        out += text.at(i);
    }
    return out;
}

QList<Shown> collect(QWidget *root)
{
    QList<Shown> out;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren() leaves out root itself, whose title and hint count too.
    widgets.prepend(root);
    for (QWidget *w : std::as_const(widgets)) {
        if (!shown(w, root))
            continue;
        if (w->isWindow())
            add(out, w, "title", w->windowTitle());
        add(out, w, "hint", w->toolTip());
        add(out, w, "accessible name", w->accessibleName());
        add(out, w, "accessible description", w->accessibleDescription());
        if (auto *l = qobject_cast<QLabel *>(w))
            add(out, w, "caption", l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            add(out, w, "caption", b->text());
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            add(out, w, "caption", g->title());
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            add(out, w, "placeholder", e->placeholderText());
        else if (auto *c = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < c->count(); ++i)
                add(out, w, "list entry", c->itemText(i));
        } else if (auto *bar = qobject_cast<QMenuBar *>(w))
            addActions(out, w, bar->actions());
        else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            // The headers of a QTableView are item views on the same model and are found as
            // children too, so a column head can be listed more than once.
            if (view->model()) {
                for (int c = 0; c < view->model()->columnCount(); ++c)
                    add(out, w, "column head", view->model()->headerData(c, Qt::Horizontal).toString());
            }
        }
    }
    return out;
}

QStringList cutCaptions(QWidget *root)
{
    QStringList cut;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *w : std::as_const(widgets)) {
        // Stricter than shown(): a control counts only once its window is on screen.
        if (!w->isVisible())
            continue;
        QString text;
        int room = 0;
        if (auto *l = qobject_cast<QLabel *>(w)) {
            // The measure below is for one line of plain text, which does not fit a wrapped or
            // rich label.
            if (l->wordWrap() || l->textFormat() == Qt::RichText)
                continue;
            text = plain(l->text());
            room = l->contentsRect().width() - 2 * l->margin();
        } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w) || qobject_cast<QPushButton *>(w)) {
            // The style draws the caption inside the button's contents rectangle and clips it there.
            auto *b = static_cast<QAbstractButton *>(w);
            QStyleOptionButton opt;
            // The style works out the contents rectangle from this option, so it must first hold
            // the button's size and state.
            opt.initFrom(b);
            opt.text = b->text();
            const QStyle::SubElement contents = qobject_cast<QCheckBox *>(w)      ? QStyle::SE_CheckBoxContents
                                                : qobject_cast<QRadioButton *>(w) ? QStyle::SE_RadioButtonContents
                                                                                  : QStyle::SE_PushButtonContents;
            text = plain(b->text());
            room = b->style()->subElementRect(contents, &opt, b).width();
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            // The title sits in the frame's top line, from its left indent to its right end.
            text = plain(g->title());
            room = g->width() - 2 * g->style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, g);
        } else {
            continue;
        }
        if (text.isEmpty())
            continue;
        // A control that sticks out of a parent loses what lies outside, however wide it is.
        QRect shown = w->rect();
        // Each ancestor up to and including root is mapped into w's coordinates and intersected. A
        // control 100 px wide at x = 50 in a parent 120 px wide keeps 70 px, so its caption loses
        // 30 px of room.
        for (QWidget *p = w->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget())
            shown &= QRect(w->mapFrom(p, QPoint(0, 0)), p->size());
        room -= w->width() - shown.width();
        const int needs = w->fontMetrics().horizontalAdvance(text);
        // An exact fit is not reported.
        if (needs > room)
            cut << QStringLiteral("%1: '%2' needs %3 px, has %4 px").arg(nameOf(w), text).arg(needs).arg(room);
    }
    return cut;
}

// A file that cannot be opened gives an empty set. Malformed XML ends the loop with what was read
// so far, since atEnd() is also true after an error.
QSet<QString> catalogue(const QString &tsPath, Side side)
{
    QSet<QString> texts;
    QFile file(tsPath);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&file);
    const QString wanted = side == Side::Sources ? QStringLiteral("source") : QStringLiteral("translation");
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == wanted) {
            const QString t = plain(xml.readElementText());
            if (!t.trimmed().isEmpty())
                texts.insert(t);
        }
    }
    return texts;
}

namespace {

// Recurses through the whole tree, carrying the key a value was found under. Array items inherit
// the array's key, so {"Hint": ["a", "b"]} yields both strings.
void walk(const QJsonValue &v, const QString &key, QSet<QString> &texts)
{
    static const QSet<QString> keys = {QStringLiteral("Caption"), QStringLiteral("Hint"), QStringLiteral("Title"),
                                       QStringLiteral("DisplayLabel"), QStringLiteral("AccessibleName"),
                                       QStringLiteral("EmptyError")};
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            walk(it.value(), it.key(), texts);
    } else if (v.isArray()) {
        for (const QJsonValue &item : v.toArray())
            walk(item, key, texts);
    } else if (v.isString() && keys.contains(key)) {
        const QString t = plain(v.toString());
        if (!t.trimmed().isEmpty())
            texts.insert(t);
    }
}

} // namespace

// The top level must be an object: an unreadable file, invalid JSON or a top-level array all give
// an empty set.
QSet<QString> definitionTexts(const QString &jsonPath)
{
    QSet<QString> texts;
    QFile file(jsonPath);
    if (file.open(QIODevice::ReadOnly))
        walk(QJsonDocument::fromJson(file.readAll()).object(), QString(), texts);
    return texts;
}

} // namespace ScreenTexts
