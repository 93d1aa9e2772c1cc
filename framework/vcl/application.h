#pragma once

#include "core/export.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace kdr {

class TForm;

// Cursor values as the screens use them.
enum TCursor : int { crDefault = 0, crHourGlass = -11 };

// The application object: owner of the forms, the main form, the error report.
class KDR_EXPORT TApplication
{
public:
    static TApplication &instance();

    QWidget *MainForm() const { return m_mainForm; }
    void setMainForm(QWidget *w) { m_mainForm = w; }

    // Where MDI children go; the host sets it, headless runs leave it null (top-level forms).
    void setFormHost(std::function<void(TForm *)> host) { m_formHost = std::move(host); }
    void placeForm(TForm *form) const;

    // Creates a form of class F: definitions applied, members bound, then OnCreate through the
    // dispatch boundary. Stores the instance in `ref` once it exists; an exception from the
    // construction leaves `ref` untouched and passes on. Defined in forms/createform.h: the
    // form reader builds forms, and this area does not depend on it.
    template<class F>
    void CreateForm(F *&ref);

    // The error report: an exception that reached the event loop, shown once.
    static void handleException(const QString &message);
    // Counts what the report showed, for tests and the host's exit status.
    static int exceptionCount();

private:
    QPointer<QWidget> m_mainForm;
    std::function<void(TForm *)> m_formHost;
};

// The screen object: the cursor and the control that has (or was last asked to take) focus.
class KDR_EXPORT TScreen
{
public:
    static TScreen &instance();

    int Cursor() const { return m_cursor; }
    void setCursor(int cursor);

    QWidget *ActiveControl() const { return m_activeControl; }
    void setActiveControl(QWidget *w) { m_activeControl = w; }

private:
    int m_cursor = crDefault;
    QPointer<QWidget> m_activeControl;
};

// Moves the input focus; the screen remembers the request even when the window is not shown yet.
KDR_EXPORT void SetFocus(QWidget *control);

} // namespace kdr

namespace kdr {
inline TApplication *Application() { return &TApplication::instance(); }
inline TScreen *Screen() { return &TScreen::instance(); }
} // namespace kdr
