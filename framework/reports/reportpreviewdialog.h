#pragma once

#include "core/export.h"
#include "reports/reportdata.h"
#include "reports/reportdefinition.h"
#include "reports/reportlayout.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPair>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSpinBox;

namespace kdr {

struct ReportFileType;

// The report's pages on screen, exactly as the PDF lays them out: page by page (first, last,
// any page by number), zoom that fits the width, the whole page or a chosen size (kept for
// the next preview), and buttons to save them in each file type and to print them. Every
// question and message goes through the interaction.
class KDR_EXPORT ReportPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    enum class ZoomMode { FitWidth, FitPage, Fixed };

    // Throws kdr::Exception, like the PDF, when data lacks a field the layout shows.
    ReportPreviewDialog(const ReportDefinition &def, const ReportData &data,
                        const QList<QPair<QString, QString>> &filters, QWidget *parent = nullptr);

    const ReportData &data() const { return m_data; }
    int pageCount() const { return m_layout.pageCount(); }
    int currentPage() const { return m_page; }
    // 1.0 shows the sheet at its real size on a 96 dpi screen.
    double zoom() const { return m_zoom; }
    ZoomMode zoomMode() const { return m_mode; }

    // One page as an image at the given resolution, white background.
    QImage renderPage(int page, double dpi) const;

    // The zoom a new preview opens with: what the user last chose, fit to width at first.
    static QString savedZoom();

public slots:
    void showPage(int page);
    void firstPage();
    void lastPage();
    void nextPage();
    void previousPage();
    // Puts the focus in the page number, to type the page to go to.
    void goToPage();
    // The page as text in place of its picture, line by line in reading order, for a screen
    // reader (Ctrl+T); PageDown and PageUp still turn the pages.
    void setTextMode(bool on);
    bool textMode() const;
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void fitToWidth();
    void fitToWindow();
    void saveAs(const kdr::ReportFileType &type);
    void printReport();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractButton *addButton(QBoxLayout *bar, const QString &text, const QString &name, const QString &tip,
                               bool small = false);
    void buildUi();
    void addShortcuts();
    void sizeToScreen();
    void restoreZoom();
    void rememberZoom() const;
    void refresh();

    ReportDefinition m_def;
    ReportData m_data;
    QList<QPair<QString, QString>> m_filters;
    ReportLayout m_layout;
    int m_page = 0;
    int m_textPage = -1; // the page m_text holds
    double m_zoom = 1.0;
    ZoomMode m_mode = ZoomMode::FitWidth;

    QScrollArea *m_scroll = nullptr;
    QLabel *m_pageView = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QAbstractButton *m_textMode = nullptr;
    QSpinBox *m_pageNumber = nullptr;
    QLabel *m_pageLabel = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QAbstractButton *m_first = nullptr;
    QAbstractButton *m_previous = nullptr;
    QAbstractButton *m_next = nullptr;
    QAbstractButton *m_last = nullptr;
};

} // namespace kdr
