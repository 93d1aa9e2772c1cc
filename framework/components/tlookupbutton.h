#pragma once

#include "core/export.h"
#include "vcl/events.h"
#include "vcl/tdatasource.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace kdr {

// A small glyph button that lets the user pick one row of its data source for the control it
// serves. With OnClick assigned, a click runs only that handler.
//
// The button takes no focus, so the control it serves (Associate) carries its keys: F2 or
// Alt+Down there clicks the button, while the button is enabled.
class KDR_EXPORT TLookupButton : public QToolButton, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QWidget *Associate READ Associate WRITE setAssociate)
    Q_PROPERTY(QString Title MEMBER m_title)
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(QString EmptyError MEMBER m_emptyError)
    Q_PROPERTY(QImage Glyph READ Glyph WRITE setGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE setNumGlyphs)
public:
    explicit TLookupButton(QWidget *parent = nullptr);

    TNotifyEvent OnClick;
    TEvent<QObject *, bool *> OnBeforePesq;
    TNotifyEvent OnAfterPesq;

    QWidget *Associate() const { return m_associate; }
    void setAssociate(QWidget *w);
    TDataSource *DataSource() const { return m_dataSource; }
    void setDataSource(TDataSource *ds) { m_dataSource = ds; }
    QString Title() const { return m_title; }
    QString EmptyError() const { return m_emptyError; }
    QImage Glyph() const { return m_glyph; }
    void setGlyph(const QImage &img);
    int NumGlyphs() const { return m_numGlyphs; }
    void setNumGlyphs(int n);

    // What a click does; public so keyboard shortcuts and tests run the same path.
    void Click();

    // What the button's pick holds, seen without opening it: `brief` ("2 escolhidas") in
    // small type under the control it serves, `full` ("2 companhias escolhidas: TRANS,
    // LOGIS") after the button's hint and as its accessible description. Empty texts:
    // nothing picked, the hint and description as they were.
    void setPickSummary(const QString &brief, const QString &full);
    QString pickSummary() const { return m_pickFull; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void lookup();
    void updateIcon();

    void placeSummary();

    QPointer<QWidget> m_associate;
    QPointer<QLabel> m_summary;
    QString m_pickFull;
    QString m_hint;         // the hint and description before any pick was shown
    QString m_description;
    bool m_saved = false;
    QPointer<TDataSource> m_dataSource;
    QString m_title;
    QString m_emptyError;
    QImage m_glyph;
    int m_numGlyphs = 1;
};

} // namespace kdr
