#include "components/tlookupbutton.h"

#include "services/services.h"
#include "vcl/application.h"
#include "vcl/dataset.h"
#include "vcl/interaction.h"
#include "vcl/tdatasource.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QCoreApplication>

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
    if (m_associate)
        m_associate->removeEventFilter(this);
    m_associate = w;
    if (w)
        w->installEventFilter(this);
}

namespace {

bool isLookupKey(const QKeyEvent *e)
{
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
        Click();
        return true;
    }
    return QToolButton::eventFilter(watched, event);
}

void TLookupButton::Click()
{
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
    m_dataSource->DataSet()->setRecNo(row);
    OnAfterPesq.callDirect(this);
    SetFocus(m_associate);
}

void TLookupButton::setGlyph(const QImage &img)
{
    m_glyph = img;
    updateIcon();
}

void TLookupButton::setNumGlyphs(int n)
{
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
    const QRgb background = shown.pixel(0, shown.height() - 1);
    for (int y = 0; y < shown.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if (line[x] == background)
                line[x] = qRgba(0, 0, 0, 0);
    }
    const int w = shown.width() / m_numGlyphs;
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(shown.copy(0, 0, w, shown.height())), QIcon::Normal);
    if (m_numGlyphs > 1)
        icon.addPixmap(QPixmap::fromImage(shown.copy(w, 0, w, shown.height())), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(w, m_glyph.height()));
}

} // namespace kdr
