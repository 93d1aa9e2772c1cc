/*
 * Shows a laid-out report page by page in a dialog and sends it to files or a printer. The
 * constructor builds the widgets, reads the saved zoom, sizes the window and draws once. After
 * that, buttons, keys, the spin box and the wheel change the zero-based m_page or the pair m_mode
 * and m_zoom, and refresh() redraws the picture, text and labels from them. Saving and printing
 * don't reuse the preview's images: they hand the definition, rows and filters to the writers,
 * with a progress callback that can cancel.
 */
#include "reports/reportpreviewdialog.h"

#include "core/exception.h"
#include "core/userstate.h"
#include "reports/reportcancelled.h"
#include "reports/reportfiles.h"
#include "reports/reportoutput.h"
#include "reports/reportpreviewaccessibility.h"
#include "reports/reportsummary.h"
#include "vcl/accessibility.h"
#include "vcl/interaction.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace kdr {

namespace {

// Zoom 1.0 means 96 pixels to the inch, so a sheet 210 mm wide is 210 / 25.4 * 96, about 794
// pixels, at 100%.
constexpr double kScreenDpi = 96;
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 4.0;
constexpr double kZoomStep = 1.25;
// Room the scroll area's frame and a vertical scroll bar take beside the page.
constexpr int kViewMargin = 24;

// These two words are written to the user's state and compared on reading, so they stay
// untranslated. Changing one makes a value saved earlier unreadable, and restoreZoom() then falls
// back to fitting the width.
const QString zoomKey = QStringLiteral("preview/zoom");
const QString fitWidthValue = QStringLiteral("largura");
const QString fitPageValue = QStringLiteral("pagina");

// Keeps the wait cursor up while a file is being written.
class BusyCursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // gives it even when the writing throws, and copying is deleted because a copy would restore
    // twice.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The interaction's progress for the pages of a file or a print run, taken down however the
// writing ends.
class PageProgress
{
public:
    // Starts the progress display over the given window, and the destructor stops it on success,
    // cancel or exception alike. The caption is kept because each page's message repeats it.
    PageProgress(QWidget *over, const QString &what) : m_what(what)
    {
        Interaction::current().startProgress(over, what + QStringLiteral("..."));
    }
    ~PageProgress() { Interaction::current().stopProgress(); }
    PageProgress(const PageProgress &) = delete;
    PageProgress &operator=(const PageProgress &) = delete;

    // The returned function holds a pointer to this object, so the object must outlive the write
    // or print call that uses it. The result of stepProgress() is passed on as the writer's
    // answer, where false cancels the run.
    ReportOutput::PageProgress onPages() const
    {
        return [this](int done, int count) {
            return Interaction::current().stepProgress(
                QCoreApplication::translate("kdr::ReportPreviewDialog", "%1: página %2 de %3...")
                    .arg(m_what)
                    .arg(done)
                    .arg(count));
        };
    }

private:
    QString m_what;
};

} // namespace

// The order of calls matters: addShortcuts() connects to m_textMode, which buildUi() creates, and
// sizeToScreen() reads the mode and zoom that restoreZoom() sets. refresh() comes after the
// sizing, because the fit modes measure the scroll area.
ReportPreviewDialog::ReportPreviewDialog(const ReportDefinition &def, const ReportData &data,
                                         const QList<QPair<QString, QString>> &filters,
                                         QWidget *parent)
    : QDialog(parent), m_def(def), m_data(data), m_filters(filters),
      m_layout(def, data, filters, ReportLayout::a4Millimetres(def.orientation()))
{
    setWindowTitle(QStringLiteral("%1 - %2").arg(def.code(), def.title()));
    setObjectName(QStringLiteral("reportPreview"));
    buildUi();
    addShortcuts();
    restoreZoom();
    sizeToScreen();
    refresh();
    setAccessibleDescription(ReportSummary::text(m_data.rows.size(), pageCount()));
    m_scroll->setFocus();
}

// Gives the raw stored value: one of the two fit words or a zoom factor as text. With nothing
// stored it is the word for fitting the width.
QString ReportPreviewDialog::savedZoom()
{
    return UserState::value(zoomKey, fitWidthValue).toString();
}

// Creates a button, adds it to the bar and returns it for connecting. The tip does double duty:
// cut at the first " (", it becomes the accessible name, so "Próxima página (PageDown)" is read as
// "Próxima página". A tip without that mark is used whole, so a key hint belongs in brackets after
// a space.
QAbstractButton *ReportPreviewDialog::addButton(QBoxLayout *bar, const QString &text, const QString &name,
                                                const QString &tip, bool small)
{
    QAbstractButton *button = nullptr;
    if (small) {
        // A tool button is as narrow as its sign; a push button would take a word's width.
        auto *tool = new QToolButton(this);
        tool->setFocusPolicy(Qt::StrongFocus);
        button = tool;
    } else {
        auto *push = new QPushButton(this);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter typed in the
        // page number would then also click one of them.
        push->setAutoDefault(false);
        button = push;
    }
    button->setText(text);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip.section(QLatin1String(" ("), 0, 0));
    bar->addWidget(button);
    return button;
}

void ReportPreviewDialog::buildUi()
{
    auto *pages = new QHBoxLayout;
    m_first = addButton(pages, tr("« Primeira"), QStringLiteral("firstPage"),
                        tr("Primeira página (Home)"));
    m_previous = addButton(pages, tr("◀ Anterior"), QStringLiteral("previousPage"),
                           tr("Página anterior (PageUp)"));
    auto *pageCaption = new QLabel(tr("&Página"), this);
    pages->addWidget(pageCaption);
    m_pageNumber = new QSpinBox(this);
    m_pageNumber->setObjectName(QStringLiteral("pageNumber"));
    // An empty report still gets the range 1 to 1, since a maximum of 0 would lie below the
    // minimum.
    m_pageNumber->setRange(1, std::max(1, pageCount()));
    // Without this, typing 12 would first jump to page 1 and then to page 12. Now the value counts
    // once Enter is pressed or the field loses focus.
    m_pageNumber->setKeyboardTracking(false);
    m_pageNumber->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pageNumber->setAlignment(Qt::AlignRight);
    m_pageNumber->setAccessibleName(tr("Página"));
    m_pageNumber->setToolTip(tr("Digite a página e tecle Enter (Ctrl+G)"));
    // Wide enough for the last page's number.
    m_pageNumber->setMinimumWidth(m_pageNumber->fontMetrics().horizontalAdvance(QString::number(pageCount())) + 16);
    pageCaption->setBuddy(m_pageNumber);
    pages->addWidget(m_pageNumber);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    pages->addWidget(m_pageLabel);
    m_next = addButton(pages, tr("Próxima ▶"), QStringLiteral("nextPage"),
                       tr("Próxima página (PageDown)"));
    m_last = addButton(pages, tr("Última »"), QStringLiteral("lastPage"), tr("Última página (End)"));
    pages->addSpacing(12);
    QAbstractButton *out = addButton(pages, QStringLiteral("−"), QStringLiteral("zoomOut"),
                                     tr("Diminuir (Ctrl+-)"), true);
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    // Sized for "400%", the label of kMaxZoom, so the buttons beside it don't shift as the zoom
    // changes. Raising the limit to five digits' width calls for a longer sample.
    m_zoomLabel->setMinimumWidth(m_zoomLabel->fontMetrics().horizontalAdvance(QStringLiteral("400%")) + 8);
    pages->addWidget(m_zoomLabel);
    QAbstractButton *in = addButton(pages, QStringLiteral("+"), QStringLiteral("zoomIn"),
                                    tr("Aumentar (Ctrl++)"), true);
    QAbstractButton *width = addButton(pages, tr("&Largura"), QStringLiteral("fitToWidth"),
                                   tr("Ajustar à largura (Ctrl+0)"));
    QAbstractButton *whole = addButton(pages, tr("Página &inteira"), QStringLiteral("fitToWindow"),
                                   tr("Mostrar a página inteira"));
    pages->addStretch();

    auto *actions = new QHBoxLayout;
    // One save button per file type. The click handler keeps a reference to the list's own
    // element, so the list that ReportFiles::types() gives must outlive this dialog. The object
    // name is "save" plus the type's name in lower case.
    for (const ReportFileType &type : ReportFiles::types()) {
        QAbstractButton *save = addButton(actions, tr("Salvar %1...").arg(type.name),
                                      QStringLiteral("save") + type.name.toLower(), type.saveTitle);
        connect(save, &QAbstractButton::clicked, this, [this, &type] { saveAs(type); });
    }
    QAbstractButton *print = addButton(actions, tr("Imprimir..."), QStringLiteral("print"),
                                   tr("Imprimir o relatório (Ctrl+P)"));
    actions->addSpacing(12);
    m_textMode = addButton(actions, tr("&Texto"), QStringLiteral("textMode"), tr("Ler a página como texto (Ctrl+T)"));
    m_textMode->setCheckable(true);
    actions->addStretch();
    QAbstractButton *close = addButton(actions, tr("Fechar"), QStringLiteral("close"),
                                   tr("Fechar a visualização (Esc)"));

    connect(m_first, &QAbstractButton::clicked, this, &ReportPreviewDialog::firstPage);
    connect(m_previous, &QAbstractButton::clicked, this, &ReportPreviewDialog::previousPage);
    connect(m_next, &QAbstractButton::clicked, this, &ReportPreviewDialog::nextPage);
    connect(m_last, &QAbstractButton::clicked, this, &ReportPreviewDialog::lastPage);
    // The spin box counts from 1 and showPage() from 0.
    connect(m_pageNumber, &QSpinBox::valueChanged, this, [this](int number) { showPage(number - 1); });
    connect(out, &QAbstractButton::clicked, this, &ReportPreviewDialog::zoomOut);
    connect(in, &QAbstractButton::clicked, this, &ReportPreviewDialog::zoomIn);
    connect(width, &QAbstractButton::clicked, this, &ReportPreviewDialog::fitToWidth);
    connect(whole, &QAbstractButton::clicked, this, &ReportPreviewDialog::fitToWindow);
    connect(print, &QAbstractButton::clicked, this, &ReportPreviewDialog::printReport);
    connect(close, &QAbstractButton::clicked, this, &ReportPreviewDialog::reject);
    connect(m_textMode, &QAbstractButton::toggled, this, &ReportPreviewDialog::setTextMode);

    m_pageView = new QLabel(this);
    m_pageView->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pageArea"));
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_pageView);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_scroll->setAccessibleName(tr("Página do relatório"));
    m_scroll->setAccessibleDescription(tr("Ctrl+T lê a página como texto"));
    // Wheel events reach the viewport, not the scroll area around it, so the filter has to sit
    // there for Ctrl and the wheel to zoom.
    m_scroll->viewport()->installEventFilter(this);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("pageText"));
    m_text->setReadOnly(true);
    // Read-only, yet with a caret the arrows move, which a reader follows line by line.
    m_text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setAccessibleName(tr("Texto da página"));
    // Lets eventFilter() see the page keys before the text widget uses them to scroll.
    m_text->installEventFilter(this);
    m_text->hide();

    auto *main = new QVBoxLayout(this);
    main->addLayout(pages);
    main->addLayout(actions);
    main->addWidget(m_scroll, 1);
    main->addWidget(m_text, 1);
}

// Binds the keys to the same slots as the buttons. It must run after buildUi(), because the text
// shortcut is connected to m_textMode.
void ReportPreviewDialog::addShortcuts()
{
    const auto add = [this](const QKeySequence &keys, void (ReportPreviewDialog::*slot)()) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    add(QKeySequence(Qt::Key_PageDown), &ReportPreviewDialog::nextPage);
    add(QKeySequence(Qt::Key_PageUp), &ReportPreviewDialog::previousPage);
    add(QKeySequence(Qt::Key_Home), &ReportPreviewDialog::firstPage);
    add(QKeySequence(Qt::Key_End), &ReportPreviewDialog::lastPage);
    add(QKeySequence(Qt::CTRL | Qt::Key_Home), &ReportPreviewDialog::firstPage);
    add(QKeySequence(Qt::CTRL | Qt::Key_End), &ReportPreviewDialog::lastPage);
    add(QKeySequence(Qt::CTRL | Qt::Key_G), &ReportPreviewDialog::goToPage);
    // Toggles the button instead of calling setTextMode(), so the button's checked state and the
    // visible view change together through its toggled signal.
    auto *text = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(text, &QShortcut::activated, m_textMode, &QAbstractButton::toggle);
    // Ctrl and the plus key, also where plus is the shifted "=".
    add(QKeySequence(Qt::CTRL | Qt::Key_Plus), &ReportPreviewDialog::zoomIn);
    add(QKeySequence(Qt::CTRL | Qt::Key_Equal), &ReportPreviewDialog::zoomIn);
    add(QKeySequence(Qt::CTRL | Qt::Key_Minus), &ReportPreviewDialog::zoomOut);
    add(QKeySequence(Qt::CTRL | Qt::Key_0), &ReportPreviewDialog::fitToWidth);
    add(QKeySequence::Print, &ReportPreviewDialog::printReport);
}

// Makes the window as tall as the screen allows and wide enough for the page and the button rows,
// then centres it. The screen is the parent's, else the primary one, and with neither a fixed size
// is used.
void ReportPreviewDialog::sizeToScreen()
{
    QScreen *screen = parentWidget() ? parentWidget()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(900, 700);
        return;
    }
    const QRect available = screen->availableGeometry();
    // The window's frame and title bar come on top of the size given here.
    const int frame = 40;
    const QSizeF mm = m_layout.pageSizeMm();
    // In the fit modes the zoom follows from the window's size and isn't known yet, so the page is
    // measured at 100%. A sheet 210 mm wide gives 794 pixels, and 794 + 2 * 24 = 842 is wanted, or
    // more if the buttons need it.
    const int pageWidth = qRound(mm.width() / 25.4 * kScreenDpi * (m_mode == ZoomMode::Fixed ? m_zoom : 1.0));
    const int wanted = std::max(layout()->sizeHint().width(), pageWidth + 2 * kViewMargin);
    const int width = std::min(wanted, available.width() - frame);
    const int height = std::max(200, available.height() - frame);
    resize(width, height);
    // The height leaves the frame's room out, so it is taken off again here. With 1040 pixels
    // available the height is 1000 and the offset (1040 - 1000 - 40) / 2 = 0, which keeps the
    // title bar on the screen.
    move(available.left() + (available.width() - width) / 2, available.top() + (available.height() - height - frame) / 2);
}

// Reads back what rememberZoom() stored. "1.5" gives a fixed 150%, "9" is held to kMaxZoom, and
// zero, negative or unknown text means fitting the width. In the fit modes m_zoom is left for
// refresh() to work out.
void ReportPreviewDialog::restoreZoom()
{
    const QString saved = savedZoom();
    bool number = false;
    const double value = saved.toDouble(&number);
    if (saved == fitPageValue) {
        m_mode = ZoomMode::FitPage;
    } else if (number && value > 0) {
        m_mode = ZoomMode::Fixed;
        m_zoom = std::clamp(value, kMinZoom, kMaxZoom);
    } else {
        m_mode = ZoomMode::FitWidth;
    }
}

void ReportPreviewDialog::rememberZoom() const
{
    switch (m_mode) {
    case ZoomMode::FitWidth:
        UserState::setValue(zoomKey, fitWidthValue);
        break;
    case ZoomMode::FitPage:
        UserState::setValue(zoomKey, fitPageValue);
        break;
    case ZoomMode::Fixed:
        // Seventeen significant digits bring a double back exactly, so a zoom reached by repeated
        // steps doesn't drift between sessions.
        UserState::setValue(zoomKey, QString::number(m_zoom, 'g', 17));
        break;
    }
}

// Paints one page, counted from 0, at the given resolution. A sheet of 210 by 297 mm at 96 dpi
// becomes 794 by 1123 pixels.
QImage ReportPreviewDialog::renderPage(int page, double dpi) const
{
    const QSizeF mm = m_layout.pageSizeMm();
    const QSize size(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi));
    QImage image(size, QImage::Format_RGB32);
    // The image carries its resolution in dots per metre, so whatever asks the painter for its dpi
    // gets the one used here: 96 / 0.0254 rounds to 3780.
    const int dotsPerMetre = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    // A new QImage holds undefined pixels, so the paper is filled in before anything is painted on
    // it.
    image.fill(Qt::white);
    QPainter painter(&image);
    m_layout.paintPage(painter, page, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// Brings the widgets in line with m_page, m_mode and m_zoom. In a fit mode it also stores the
// computed factor in m_zoom, which the zoom label shows and from which zoomIn() and zoomOut() go
// on.
void ReportPreviewDialog::refresh()
{
    const QSizeF mm = m_layout.pageSizeMm();
    const double sheetWidth = mm.width() / 25.4 * kScreenDpi;
    const double sheetHeight = mm.height() / 25.4 * kScreenDpi;
    // Measures the scroll area itself, not its viewport: the viewport shrinks when a scroll bar
    // appears, and the fitted zoom would then depend on the bars it causes. An area 842 pixels
    // wide leaves 818, which for a 794-pixel sheet is about 103%.
    const QSize area = m_scroll->size() - QSize(kViewMargin, kViewMargin);
    if (m_mode == ZoomMode::FitWidth)
        m_zoom = std::clamp(area.width() / sheetWidth, kMinZoom, kMaxZoom);
    else if (m_mode == ZoomMode::FitPage)
        m_zoom = std::clamp(std::min(area.width() / sheetWidth, area.height() / sheetHeight), kMinZoom, kMaxZoom);
    // The page is rendered in device pixels to stay sharp on dense screens. At ratio 2 and 100% it
    // is painted at 192 dpi, and the ratio set on the image shows it at its normal size.
    const double ratio = devicePixelRatioF();
    QImage image = renderPage(m_page, kScreenDpi * m_zoom * ratio);
    image.setDevicePixelRatio(ratio);
    m_pageView->setPixmap(QPixmap::fromImage(image));
    // The scroll area doesn't resize its widget by itself, so the label is given the picture's
    // size in logical pixels.
    m_pageView->resize(image.size() / ratio);
    // Setting the number would otherwise emit valueChanged and call showPage() again, which in
    // text mode would announce the page a second time.
    const QSignalBlocker quiet(m_pageNumber);
    m_pageNumber->setValue(m_page + 1);
    m_pageLabel->setText(tr("de %1").arg(pageCount()));
    m_pageView->setAccessibleName(tr("Página %1 de %2").arg(m_page + 1).arg(pageCount()));
    ReportPreviewAccessibility::describePage(m_pageView, m_layout, m_page);
    // The text does not change with the zoom or the window's size.
    if (m_textPage != m_page) {
        m_text->setPlainText(ReportPreviewAccessibility::readingLines(m_layout.pageTexts(m_page)).join(QLatin1Char('\n')));
        // Remembers which page the text belongs to. Setting the text again on each resize would
        // also throw the caret back to the start.
        m_textPage = m_page;
    }
    m_zoomLabel->setText(QStringLiteral("%1%").arg(qRound(m_zoom * 100)));
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < pageCount());
    // With no pages both tests for going forward fail, so all four buttons are disabled.
    m_last->setEnabled(m_page + 1 < pageCount());
}

// The one way to change pages. Out-of-range numbers are held to the first or last page, so callers
// may pass m_page - 1 or m_page + 1 unchecked, and an empty report stays at 0. Only a real change
// redraws and scrolls back to the top.
void ReportPreviewDialog::showPage(int page)
{
    const int wanted = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (wanted != m_page) {
        m_page = wanted;
        refresh();
        m_scroll->verticalScrollBar()->setValue(0);
    }
    // The text is replaced under the caret, which a reader does not say: the page and its
    // first line are said instead (the same page again at either end).
    if (textMode())
        Accessibility::announce(m_text, tr("Página %1 de %2").arg(m_page + 1).arg(pageCount()) + QStringLiteral(". ")
                                            + m_text->document()->firstBlock().text());
}

void ReportPreviewDialog::setTextMode(bool on)
{
    // The button's toggled signal leads here, so setting its state is done silently. A direct call
    // thus updates the button without running this method twice.
    const QSignalBlocker quiet(m_textMode);
    m_textMode->setChecked(on);
    m_scroll->setVisible(!on);
    m_text->setVisible(on);
    // The view that had the focus may just have been hidden, so the focus goes to the one now
    // shown and the keys keep working there.
    if (on) {
        m_text->moveCursor(QTextCursor::Start);
        m_text->setFocus(Qt::ShortcutFocusReason);
    } else {
        m_scroll->setFocus(Qt::ShortcutFocusReason);
    }
}

bool ReportPreviewDialog::textMode() const
{
    // Asks about visibility relative to the dialog, so the answer is right even while the dialog
    // itself isn't shown yet.
    return m_text->isVisibleTo(this);
}

void ReportPreviewDialog::firstPage()
{
    showPage(0);
}

void ReportPreviewDialog::lastPage()
{
    showPage(pageCount() - 1);
}

void ReportPreviewDialog::nextPage()
{
    showPage(m_page + 1);
}

void ReportPreviewDialog::previousPage()
{
    showPage(m_page - 1);
}

void ReportPreviewDialog::goToPage()
{
    m_pageNumber->setFocus(Qt::ShortcutFocusReason);
    // With the old number selected, the typed one replaces it instead of being added to it.
    m_pageNumber->selectAll();
}

void ReportPreviewDialog::setZoom(double zoom)
{
    // The mode is set before refresh(), which in a fit mode would overwrite the new factor.
    m_mode = ZoomMode::Fixed;
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    refresh();
    rememberZoom();
}

void ReportPreviewDialog::zoomIn()
{
    // Starts from the factor in use, also when it came from a fit mode: fitted at 80%, one step
    // gives 100% and fixes the zoom there.
    setZoom(m_zoom * kZoomStep);
}

void ReportPreviewDialog::zoomOut()
{
    // Undoes one zoomIn() step, except after a limit was hit: from 381% a step in stops at 400%,
    // and a step out then gives 320%.
    setZoom(m_zoom / kZoomStep);
}

void ReportPreviewDialog::fitToWidth()
{
    m_mode = ZoomMode::FitWidth;
    refresh();
    rememberZoom();
}

void ReportPreviewDialog::fitToWindow()
{
    m_mode = ZoomMode::FitPage;
    refresh();
    rememberZoom();
}

void ReportPreviewDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A fixed zoom doesn't depend on the window's size, so only the fit modes need a new picture.
    // The pointer test skips the redraw while there is no page view.
    if (m_mode != ZoomMode::Fixed && m_pageView)
        refresh();
}

bool ReportPreviewDialog::eventFilter(QObject *watched, QEvent *event)
{
    // In the text the page keys turn pages, as on the picture, not screens of text; Home and
    // End (with Ctrl too) move in the text, as in any text.
    if (watched == m_text && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override tells Qt not to fire the dialog's Home and End shortcuts. The key
        // then arrives as an ordinary press and moves the caret.
        if (event->type() == QEvent::ShortcutOverride && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
            event->accept();
            return false;
        }
        if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp)) {
            event->accept();
            // One press comes here twice, first as the override and then as the key press. The
            // page turns only on the second, or each press would turn two. Returning true keeps
            // the text from scrolling as well.
            if (event->type() == QEvent::KeyPress) {
                if (key->key() == Qt::Key_PageDown)
                    nextPage();
                else
                    previousPage();
            }
            return true;
        }
    }
    // Ctrl and the wheel zoom, as in other viewers.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (wheel->angleDelta().y() > 0)
                zoomIn();
            else if (wheel->angleDelta().y() < 0)
                zoomOut();
            // Consumed even when there is no vertical movement, so the page doesn't scroll while
            // Ctrl is held.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Asks for a path, and an empty one ends the save. The rows come from the data the dialog already
// holds, so the file matches the preview and no query is run.
void ReportPreviewDialog::saveAs(const ReportFileType &type)
{
    const QString path = ReportFiles::ask(this, m_def.code(), type);
    if (path.isEmpty())
        return;
    // EAbort is caught ahead of Exception so that it ends the save without an error message. In
    // both cases the description and the saved notice below are skipped.
    try {
        {
            // The inner block ends before the result is reported, so the progress and the wait
            // cursor are gone by the time ReportFiles::saved() runs.
            const BusyCursor busy;
            const PageProgress progress(this, tr("Gravando o %1").arg(type.name));
            type.writeRows(m_def, m_data, m_filters, path, progress.onPages());
        }
        // The page count is passed only for a PDF, whose pages are those of the layout. For other
        // targets -1 stands in its place.
        setAccessibleDescription(
            ReportSummary::text(m_data.rows.size(), type.target == ReportTarget::Pdf ? pageCount() : -1, path));
        ReportFiles::saved(this, path);
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        Interaction::current().showError(e.message());
    }
}

// Lets the user set up the printer, then has the report painted on it anew at the printer's
// resolution. Declining the choice ends it before any progress is shown, and errors are handled as
// in saveAs().
void ReportPreviewDialog::printReport()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!Interaction::current().choosePrinter(printer, this, tr("Imprimir relatório")))
        return;
    try {
        const PageProgress progress(this, tr("Imprimindo"));
        ReportOutput::print(m_def, m_data, m_filters, &printer, progress.onPages());
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        Interaction::current().showError(e.message());
    }
}

} // namespace kdr
