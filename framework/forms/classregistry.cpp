/*
 * Fills the table that turns a class name from a form definition into a new object. The
 * constructor registers the built-in classes, and create() looks the name up and calls the stored
 * factory, giving null for an unknown name. Widgets are built with the parent widget, the other
 * components with the owner.
 */
#include "forms/classregistry.h"

#include "vcl/dataset.h"
#include "vcl/extctrls.h"
#include "vcl/stdctrls.h"
#include "vcl/tclientdataset.h"
#include "vcl/tdatasource.h"
#include "vcl/tmaskedit.h"

namespace kdr {

ClassRegistry::ClassRegistry()
{
    registerWidget<TLabel>(QStringLiteral("TLabel"));
    registerWidget<TEdit>(QStringLiteral("TEdit"));
    registerWidget<TMaskEdit>(QStringLiteral("TMaskEdit"));
    registerWidget<TRadioButton>(QStringLiteral("TRadioButton"));
    registerWidget<TCheckBox>(QStringLiteral("TCheckBox"));
    registerWidget<TButton>(QStringLiteral("TButton"));
    registerWidget<TGroupBox>(QStringLiteral("TGroupBox"));
    registerWidget<TComboBox>(QStringLiteral("TComboBox"));
    registerWidget<TBevel>(QStringLiteral("TBevel"));
    registerWidget<TPanel>(QStringLiteral("TPanel"));
    registerComponent<TDataSource>(QStringLiteral("TDataSource"));
    registerComponent<TClientDataSet>(QStringLiteral("TClientDataSet"));
    registerComponent<TStringField>(QStringLiteral("TStringField"));
}

ClassRegistry &ClassRegistry::instance()
{
    // Built on the first call, so the classes above are registered before a caller can look one
    // up.
    static ClassRegistry registry;
    return registry;
}

QObject *ClassRegistry::create(const QString &name, QObject *owner, QWidget *parentWidget) const
{
    const auto it = m_factories.constFind(name);
    return it == m_factories.cend() ? nullptr : (*it)(owner, parentWidget);
}

} // namespace kdr
