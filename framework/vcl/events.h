#pragma once

#include "vcl/dispatch.h"

#include <QByteArray>
#include <QHash>
#include <QMetaMethod>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>

namespace kdr {

// One event of a component, bound either by the form reader to a handler of the form
// (found by name and checked against the event's argument types) or, in code and tests,
// to a function. Firing goes through the dispatch boundary.
class EventBase
{
public:
    virtual ~EventBase() = default;
    virtual bool assigned() const = 0;
    // Binds to target's invokable method `handler`; returns an empty string or what is wrong.
    virtual QString bindHandler(QObject *target, const QByteArray &handler) = 0;
    virtual QByteArray signature(const QByteArray &handler) const = 0;
    virtual void clear() = 0;
    QByteArray handlerName() const { return m_handlerName; }

protected:
    QByteArray m_handlerName;
};

template<typename... Args>
class TEvent : public EventBase
{
public:
    using Function = std::function<void(Args...)>;

    bool assigned() const override { return bool(m_fn); }
    void clear() override { m_fn = nullptr; m_handlerName.clear(); }
    void set(Function fn, const QByteArray &name = {})
    {
        m_fn = std::move(fn);
        m_handlerName = name;
    }

    // Fires through the dispatch boundary: handlers never throw into Qt. False when the
    // handler ended by an exception (the silent abort included).
    bool operator()(Args... args) const
    {
        return !m_fn || Dispatch::run([&] { m_fn(args...); });
    }

    // For framework code that must see the handler's exception itself.
    void callDirect(Args... args) const
    {
        if (m_fn)
            m_fn(args...);
    }

    QByteArray signature(const QByteArray &handler) const override
    {
        QByteArray sig = handler + '(';
        const char *names[] = {QMetaType::fromType<Args>().name()..., nullptr};
        for (int i = 0; names[i]; ++i) {
            if (i)
                sig += ',';
            sig += names[i];
        }
        sig += ')';
        return QMetaObject::normalizedSignature(sig.constData());
    }

    QString bindHandler(QObject *target, const QByteArray &handler) override
    {
        // By name and argument types, most derived class first, so a derived form's handler
        // takes the place of its base form's handler of the same name.
        const QMetaObject *mo = target->metaObject();
        const QMetaType expected[] = {QMetaType::fromType<Args>()..., QMetaType()};
        constexpr int count = int(sizeof...(Args));
        bool nameFound = false;
        for (int i = mo->methodCount() - 1; i >= 0; --i) {
            const QMetaMethod m = mo->method(i);
            if (m.name() != handler)
                continue;
            nameFound = true;
            if (m.parameterCount() != count)
                continue;
            bool same = true;
            for (int a = 0; a < count && same; ++a)
                same = m.parameterMetaType(a) == expected[a];
            if (!same)
                continue;
            m_fn = [target, i](Args... args) {
                void *argv[] = {nullptr, static_cast<void *>(&args)...};
                target->qt_metacall(QMetaObject::InvokeMetaMethod, i, argv);
            };
            m_handlerName = handler;
            return {};
        }
        const QString what = nameFound ? QStringLiteral("com argumentos diferentes de %1")
                                       : QStringLiteral("%1 não existe");
        return QStringLiteral("tratador %1 em '%2'")
            .arg(what.arg(QString::fromLatin1(signature(handler))), QString::fromLatin1(mo->className()));
    }

private:
    Function m_fn;
};

// Mixin for every component class: its events by name, for the form reader.
class EventHost
{
public:
    virtual ~EventHost() = default;
    EventBase *event(const QString &name) const { return m_events.value(name); }
    QStringList eventNames() const { return m_events.keys(); }

protected:
    void registerEvent(const QString &name, EventBase *event) { m_events.insert(name, event); }

private:
    QHash<QString, EventBase *> m_events;
};

using TNotifyEvent = TEvent<QObject *>;

} // namespace kdr
