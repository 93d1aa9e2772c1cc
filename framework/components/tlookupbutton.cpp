/*
 * Lets the user pick a row of a data source by mouse or from the keyboard of the associated
 * control. The clicked signal and the event filter both end in Click, which runs OnClick if
 * assigned and otherwise lookup. A completed lookup moves the data set to the picked row, and
 * OnAfterPesq handlers read the choice from there. The rest is display: a summary label placed in
 * the button's parent, and an icon cut from the glyph strip.
 */
#include "components/tlookupbutton.h"

#include "services/services.h"
#include "vcl/application.h"
#include "vcl/dataset.h"
#include "vcl/interaction.h"
#include "vcl/tdatasource.h"

#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

namespace kdr {

TLookupButton::TLookupButton(QWidget *parent) : QToolButton(parent)
{
    registerEvent(QStringLiteral("OnClick"), &OnClick);
    registerEvent(QStringLiteral("OnBeforePesq"), &OnBeforePesq);
    registerEvent(QStringLiteral("OnAfterPesq"), &OnAfterPesq);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
    connect(this, &QToolButton::clicked, this, &TLookupButton::Click);
}

void TLookupButton::setAssociate(QWidget *w)
{
    // The old control must lose the filter, or its keys would go on passing through this button.
    // Passing null just detaches.
    if (m_associate)
        m_associate->removeEventFilter(this);
    m_associate = w;
    if (w)
        w->installEventFilter(this);
}

namespace {

bool isLookupKey(const QKeyEvent *e)
{
    // Some platforms flag arrow keys as keypad keys, so that flag is dropped before comparing.
    // Alt+Down then matches with or without it, while Shift+F2 does not.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    return (e->key() == Qt::Key_F2 && mods == Qt::NoModifier)
           || (e->key() == Qt::Key_Down && mods == Qt::AltModifier);
}

} // namespace

bool TLookupButton::eventFilter(QObject *watched, QEvent *event)
{
    // A disabled button leaves the key to the control (a "Todas" choice has nothing to pick).
    if (watched == m_associate && event->type() == QEvent::KeyPress && isEnabled()
        && isLookupKey(static_cast<QKeyEvent *>(event))) {
        // Returning true consumes the key, so the control does not also act on it.
        Click();
        return true;
    }
    return QToolButton::eventFilter(watched, event);
}

void TLookupButton::Click()
{
    // Needed for direct calls: Qt holds back mouse clicks on a disabled button, but not a call to
    // this method.
    if (!isEnabled())
        return;
    Dispatch::run([this] {
        if (OnClick.assigned())
            OnClick.callDirect(this);
        else
            lookup();
    });
}

void TLookupButton::lookup()
{
    bool proceed = true;
    // Runs before the data source is tested, so a handler can still prepare the rows, or clear the
    // flag to stop the lookup.
    OnBeforePesq.callDirect(this, &proceed);
    if (!proceed)
        return;
    if (!m_dataSource || !m_dataSource->DataSet())
        return;
    if (m_dataSource->rowCount() == 0) {
        ShowError(m_emptyError.isEmpty() ? QCoreApplication::translate("kdr::TLookupButton", "Não há registros para escolher.") : m_emptyError, true);
        return;
    }
    const int row = Interaction::current().pickOne(m_dataSource, m_dataSource->visibleColumns(), m_title);
    if (row < 0)
        return;
    // The cursor moves before OnAfterPesq, so the handler finds the picked row current. A negative
    // row has already returned, leaving the cursor where it was.
    m_dataSource->DataSet()->setRecNo(row);
    OnAfterPesq.callDirect(this);
    SetFocus(m_associate);
}

void TLookupButton::setPickSummary(const QString &brief, const QString &full)
{
    // The original hint and description are saved once, on the first call. Later texts are built
    // from them, so going from "2 escolhidas" to "3 escolhidas" replaces the summary instead of
    // piling up lines.
    if (!m_saved) {
        m_hint = toolTip();
        m_description = accessibleDescription();
        m_saved = true;
    }
    m_pickFull = full;
    setToolTip(full.isEmpty() ? m_hint : m_hint.isEmpty() ? full : m_hint + QLatin1Char('\n') + full);
    setAccessibleDescription(full.isEmpty() ? m_description : full);
    if (brief.isEmpty()) {
        if (m_summary)
            m_summary->hide();
        return;
    }
    // The label is made on first need as a child of the button's parent, since it lies outside the
    // button's own area. A button without a parent gets no label.
    if (!m_summary && parentWidget()) {
        m_summary = new QLabel(parentWidget());
        m_summary->setObjectName(objectName() + QStringLiteral("Resumo"));
        QFont font = m_summary->font();
        font.setBold(false);
        font.setPointSizeF(font.pointSizeF() * 0.9);
        m_summary->setFont(font);
        m_summary->setForegroundRole(QPalette::PlaceholderText);
    }
    if (!m_summary)
        return;
    m_summary->setText(brief);
    m_summary->setAccessibleName(full);
    m_summary->setToolTip(full);
    placeSummary();
    m_summary->show();
}

// Needs an existing m_summary and a parent widget. The associate serves as anchor only when it
// shares the button's parent, because x() and geometry() are relative to the parent.
void TLookupButton::placeSummary()
{
    // Under the control served, in line with its text; the button itself when it serves none.
    const QWidget *anchor = m_associate && m_associate->parentWidget() == parentWidget() ? m_associate.data()
                                                                                         : static_cast<QWidget *>(this);
    int indent = 0;
    if (anchor != this) {
        indent = anchor->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, anchor)
                 + anchor->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, anchor);
    }
    const int left = anchor->x() + indent;
    // bottom() is the last row inside a widget, so 1 is added. With a control at y 10, height 24,
    // and a button at y 8, height 28, the bottoms are 33 and 35 and the label starts at 36.
    const int top = std::max(anchor->geometry().bottom(), geometry().bottom()) + 1;
    const int width = std::max(0, parentWidget()->width() - left - 4);
    m_summary->setGeometry(left, top, width, m_summary->fontMetrics().height() + 2);
}

void TLookupButton::setGlyph(const QImage &img)
{
    m_glyph = img;
    updateIcon();
}

void TLookupButton::setNumGlyphs(int n)
{
    // At least 1, because updateIcon divides the width by it.
    m_numGlyphs = qMax(1, n);
    updateIcon();
}

void TLookupButton::updateIcon()
{
    if (m_glyph.isNull())
        return;
    // The glyph holds NumGlyphs images side by side: normal first, then disabled. Its
    // lower-left pixel gives the background colour, drawn transparent.
    QImage shown = m_glyph.convertToFormat(QImage::Format_ARGB32);
    // The colour is read before the loop, which clears this very pixel too. Reading pixels as QRgb
    // relies on the 32-bit format set above.
    const QRgb background = shown.pixel(0, shown.height() - 1);
    for (int y = 0; y < shown.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if (line[x] == background)
                line[x] = qRgba(0, 0, 0, 0);
    }
    // A strip 32 pixels wide with two images gives 16: the normal image starts at x 0 and the
    // disabled one at x 16. Further images are not used.
    const int w = shown.width() / m_numGlyphs;
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(shown.copy(0, 0, w, shown.height())), QIcon::Normal);
    if (m_numGlyphs > 1)
        icon.addPixmap(QPixmap::fromImage(shown.copy(w, 0, w, shown.height())), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(w, m_glyph.height()));
}

} // namespace kdr
