#pragma once

#include "core/export.h"
#include "reports/reportdata.h"
#include "reports/reportdefinition.h"
#include "reports/reportlayout.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPair>

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace kdr {

// The report's pages on screen, exactly as the PDF lays them out, with page forward and
// back, zoom, and buttons to save them as PDF or CSV and to print them.
class KDR_EXPORT ReportPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    // Throws kdr::Exception, like the PDF, when data lacks a field the layout shows.
    ReportPreviewDialog(const ReportDefinition &def, const ReportData &data,
                        const QList<QPair<QString, QString>> &filters, QWidget *parent = nullptr);

    const ReportData &data() const { return m_data; }
    int pageCount() const { return m_layout.pageCount(); }
    int currentPage() const { return m_page; }
    // 1.0 shows the sheet at its real size on a 96 dpi screen.
    double zoom() const { return m_zoom; }

    // One page as an image at the given resolution, white background.
    QImage renderPage(int page, double dpi) const;

public slots:
    void showPage(int page);
    void nextPage();
    void previousPage();
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void fitToWindow();
    void savePdf();
    void saveCsv();
    void printReport();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *addButton(QBoxLayout *bar, const QString &text, const QString &name,
                           void (ReportPreviewDialog::*slot)());
    void buildUi();
    void refresh();
    QString askFileName(const QString &caption, const QString &suffix, const QString &filter);
    void showFailure(const QString &message);

    ReportDefinition m_def;
    ReportData m_data;
    QList<QPair<QString, QString>> m_filters;
    ReportLayout m_layout;
    int m_page = 0;
    double m_zoom = 1.0;
    bool m_fit = true;

    QScrollArea *m_scroll = nullptr;
    QLabel *m_pageView = nullptr;
    QLabel *m_pageLabel = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
};

} // namespace kdr
