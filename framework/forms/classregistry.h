/*
 * Maps class names to factories that build the object, and remembers which of them are widgets.
 * Both register templates write the two tables together, so a name is in both or in neither.
 */
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace kdr {

// Component classes by the name a definition gives them.
class ClassRegistry
{
public:
    using Factory = std::function<QObject *(QObject *owner, QWidget *parentWidget)>;

    static ClassRegistry &instance();

    template<class T>
    void registerWidget(const QString &name)
    {
        // The owner is ignored here: a widget gets its parent widget instead. Registering a name
        // again replaces its factory.
        m_factories.insert(name, [](QObject *, QWidget *parent) -> QObject * { return new T(parent); });
        m_visual.insert(name, true);
    }
    template<class T>
    void registerComponent(const QString &name)
    {
        m_factories.insert(name, [](QObject *owner, QWidget *) -> QObject * { return new T(owner); });
        m_visual.insert(name, false);
    }

    bool contains(const QString &name) const { return m_factories.contains(name); }
    // An unregistered name also gives false; contains() tells the two cases apart.
    bool isVisual(const QString &name) const { return m_visual.value(name); }
    QObject *create(const QString &name, QObject *owner, QWidget *parentWidget) const;

private:
    ClassRegistry();
    QHash<QString, Factory> m_factories;
    QHash<QString, bool> m_visual;
};

} // namespace kdr
