#include "reports/reportpreviewdialog.h"

#include "core/exception.h"
#include "reports/reportcancelled.h"
#include "reports/reportoutput.h"
#include "reports/reportpreviewaccessibility.h"
#include "reports/reportsummary.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kdr {

namespace {

constexpr double kScreenDpi = 96;
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 4.0;
constexpr double kZoomStep = 1.25;

// Keeps the wait cursor up while a file or the printer is being written.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// A cancellable progress window for the pages of a PDF or a print run.
ReportOutput::PageProgress pageProgress(QProgressDialog &dialog)
{
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(500);
    return [&dialog](int done, int count) {
        dialog.setMaximum(count);
        dialog.setValue(done);
        return !dialog.wasCanceled();
    };
}

} // namespace

ReportPreviewDialog::ReportPreviewDialog(const ReportDefinition &def, const ReportData &data,
                                         const QList<QPair<QString, QString>> &filters,
                                         QWidget *parent)
    : QDialog(parent), m_def(def), m_data(data), m_filters(filters),
      m_layout(def, data, filters, ReportLayout::a4Millimetres(def.orientation()))
{
    setWindowTitle(QStringLiteral("%1 - %2").arg(def.code(), def.title()));
    resize(900, 1000);
    buildUi();
    refresh();
    setAccessibleDescription(ReportSummary::text(m_data.rows.size(), pageCount()));
}

QPushButton *ReportPreviewDialog::addButton(QBoxLayout *bar, const QString &text,
                                            const QString &name, void (ReportPreviewDialog::*slot)())
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, slot);
    bar->addWidget(button);
    return button;
}

void ReportPreviewDialog::buildUi()
{
    auto *bar = new QHBoxLayout;
    m_previous = addButton(bar, QStringLiteral("◀ Anterior"), QStringLiteral("previousPage"),
                           &ReportPreviewDialog::previousPage);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    bar->addWidget(m_pageLabel);
    m_next = addButton(bar, QStringLiteral("Próxima ▶"), QStringLiteral("nextPage"),
                       &ReportPreviewDialog::nextPage);
    bar->addSpacing(12);
    addButton(bar, QStringLiteral("−"), QStringLiteral("zoomOut"), &ReportPreviewDialog::zoomOut);
    addButton(bar, QStringLiteral("+"), QStringLiteral("zoomIn"), &ReportPreviewDialog::zoomIn);
    addButton(bar, QStringLiteral("Ajustar"), QStringLiteral("fitToWindow"),
              &ReportPreviewDialog::fitToWindow);
    bar->addStretch();
    addButton(bar, QStringLiteral("Salvar PDF..."), QStringLiteral("savePdf"), &ReportPreviewDialog::savePdf);
    addButton(bar, QStringLiteral("Salvar CSV..."), QStringLiteral("saveCsv"), &ReportPreviewDialog::saveCsv);
    addButton(bar, QStringLiteral("Imprimir..."), QStringLiteral("print"), &ReportPreviewDialog::printReport);
    addButton(bar, QStringLiteral("Fechar"), QStringLiteral("close"), &ReportPreviewDialog::reject);

    m_pageView = new QLabel(this);
    m_pageView->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_pageView);

    auto *main = new QVBoxLayout(this);
    main->addLayout(bar);
    main->addWidget(m_scroll, 1);
}

QImage ReportPreviewDialog::renderPage(int page, double dpi) const
{
    const QSizeF mm = m_layout.pageSizeMm();
    const QSize size(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi));
    QImage image(size, QImage::Format_RGB32);
    const int dotsPerMetre = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QPainter painter(&image);
    m_layout.paintPage(painter, page, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

void ReportPreviewDialog::refresh()
{
    if (m_fit) {
        const QSize area = m_scroll->viewport()->size() - QSize(16, 16);
        const QSizeF mm = m_layout.pageSizeMm();
        const double zoomX = area.width() / (mm.width() / 25.4 * kScreenDpi);
        const double zoomY = area.height() / (mm.height() / 25.4 * kScreenDpi);
        m_zoom = std::clamp(std::min(zoomX, zoomY), kMinZoom, kMaxZoom);
    }
    const double ratio = devicePixelRatioF();
    QImage image = renderPage(m_page, kScreenDpi * m_zoom * ratio);
    image.setDevicePixelRatio(ratio);
    m_pageView->setPixmap(QPixmap::fromImage(image));
    m_pageView->resize(image.size() / ratio);
    ReportPreviewAccessibility::describePage(m_pageView, m_layout, m_page);
    m_pageLabel->setText(QStringLiteral("Página %1 de %2").arg(m_page + 1).arg(pageCount()));
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < pageCount());
}

void ReportPreviewDialog::showPage(int page)
{
    const int wanted = std::clamp(page, 0, pageCount() - 1);
    if (wanted == m_page)
        return;
    m_page = wanted;
    refresh();
    m_scroll->verticalScrollBar()->setValue(0);
}

void ReportPreviewDialog::nextPage()
{
    showPage(m_page + 1);
}

void ReportPreviewDialog::previousPage()
{
    showPage(m_page - 1);
}

void ReportPreviewDialog::setZoom(double zoom)
{
    m_fit = false;
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    refresh();
}

void ReportPreviewDialog::zoomIn()
{
    setZoom(m_zoom * kZoomStep);
}

void ReportPreviewDialog::zoomOut()
{
    setZoom(m_zoom / kZoomStep);
}

void ReportPreviewDialog::fitToWindow()
{
    m_fit = true;
    refresh();
}

void ReportPreviewDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_fit && m_pageView)
        refresh();
}

QString ReportPreviewDialog::askFileName(const QString &caption, const QString &suffix,
                                         const QString &filter)
{
    QString path = QFileDialog::getSaveFileName(this, caption, m_def.code() + suffix, filter);
    if (!path.isEmpty() && !path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    return path;
}

void ReportPreviewDialog::showFailure(const QString &message)
{
    QMessageBox::warning(this, windowTitle(), message);
}

void ReportPreviewDialog::savePdf()
{
    const QString path = askFileName(QStringLiteral("Salvar relatório em PDF"), QStringLiteral(".pdf"),
                                     QStringLiteral("Documentos PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    QProgressDialog progress(QStringLiteral("Gravando o PDF..."), QStringLiteral("Cancelar"), 0,
                             pageCount(), this);
    try {
        ReportOutput::writePdf(m_def, m_data, m_filters, path, pageProgress(progress));
        setAccessibleDescription(ReportSummary::text(m_data.rows.size(), pageCount(), path));
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        showFailure(e.message());
    }
}

void ReportPreviewDialog::saveCsv()
{
    const QString path = askFileName(QStringLiteral("Salvar relatório em CSV"), QStringLiteral(".csv"),
                                     QStringLiteral("Planilhas CSV (*.csv)"));
    if (path.isEmpty())
        return;
    try {
        BusyCursor busy;
        ReportOutput::writeCsv(m_def, m_data, path);
        setAccessibleDescription(ReportSummary::text(m_data.rows.size(), -1, path));
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        showFailure(e.message());
    }
}

void ReportPreviewDialog::printReport()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir relatório"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QProgressDialog progress(QStringLiteral("Imprimindo..."), QStringLiteral("Cancelar"), 0, pageCount(), this);
    try {
        ReportOutput::print(m_def, m_data, m_filters, &printer, pageProgress(progress));
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        showFailure(e.message());
    }
}

} // namespace kdr
