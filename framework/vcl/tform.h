#pragma once

#include "core/export.h"
#include "vcl/events.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMdiSubWindow;

namespace kdr {

enum TCloseAction : int { caNone, caHide, caFree, caMinimize };

// Fills a form's component member of class C when the component is one. A type of its own,
// not a lambda inside TForm, so a module's instances stay inside the module.
template<class C>
struct ComponentBinder
{
    C **member;
    bool operator()(QObject *o) const
    {
        C *c = qobject_cast<C *>(o);
        if (c)
            *member = c;
        return c != nullptr;
    }
};

// A form: a window whose components come from its definition documents (its own class's and
// its bases'), with OnCreate, OnActivate and OnClose bound by name to its handlers.
class KDR_EXPORT TForm : public QWidget, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE setClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE setClientHeight)
    Q_PROPERTY(TFormStyle FormStyle READ FormStyle WRITE setFormStyle)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(TWindowState WindowState READ WindowState WRITE setWindowState)
    Q_PROPERTY(int PixelsPerInch MEMBER m_pixelsPerInch)
    Q_PROPERTY(int TextHeight MEMBER m_textHeight)
    // Kept, not applied: a form is shown by its launch, inside the host's frame.
    Q_PROPERTY(bool Visible MEMBER m_visibleAtStart)

public:
    enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
    Q_ENUM(TFormStyle)
    enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
    Q_ENUM(TBorderStyle)
    enum TWindowState { wsNormal, wsMinimized, wsMaximized };
    Q_ENUM(TWindowState)

    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnActivate;
    TEvent<QObject *, TCloseAction *> OnClose;

    void fireCreate();
    void fireActivate() { OnActivate(this); }

    QString Caption() const { return windowTitle(); }
    void setCaption(const QString &c);
    int ClientWidth() const { return width(); }
    void setClientWidth(int w);
    int ClientHeight() const { return height(); }
    void setClientHeight(int h);
    TFormStyle FormStyle() const { return m_formStyle; }
    void setFormStyle(TFormStyle s) { m_formStyle = s; }
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(TBorderStyle s);
    // A fixed border keeps the window at the form's size: it cannot be resized or maximised,
    // only minimised and restored.
    bool hasFixedFrame() const { return m_borderStyle != bsSizeable && m_borderStyle != bsSizeToolWin; }
    TWindowState WindowState() const;
    void setWindowState(TWindowState s);

    void Show();
    bool Close();
    void Refresh();
    int refreshCount() const { return m_refreshCount; }

    // The window the user sees: the MDI sub-window when the host placed the form in one.
    QWidget *frame() const;
    void setSubWindow(QMdiSubWindow *w);

    QObject *component(const QString &name) const { return m_components.value(name); }
    QList<QObject *> components() const { return m_componentOrder; }
    void addComponent(const QString &name, QObject *c);

protected:
    // The form class declares each component member it uses; the reader fills them by name
    // and fails when a member has no component of its class.
    template<class C>
    void bindComponent(const char *name, C **member)
    {
        m_memberBinders.append({QString::fromLatin1(name), ComponentBinder<C>{member}});
    }

    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    // Enter that no control took clicks the form's default button.
    void keyPressEvent(QKeyEvent *e) override;

private:
    friend class FormReader;
    struct MemberBinder
    {
        QString name;
        std::function<bool(QObject *)> bind;
    };
    void bindMembers();
    void applyCloseAction(TCloseAction action);
    void applyFrameStyle();

    TFormStyle m_formStyle = fsNormal;
    TBorderStyle m_borderStyle = bsSizeable;
    int m_pixelsPerInch = 96;
    int m_textHeight = 13;
    bool m_visibleAtStart = false;
    int m_refreshCount = 0;
    bool m_closing = false;
    QPointer<QMdiSubWindow> m_subWindow;
    QHash<QString, QObject *> m_components;
    QList<QObject *> m_componentOrder;
    QList<MemberBinder> m_memberBinders;
};

} // namespace kdr
