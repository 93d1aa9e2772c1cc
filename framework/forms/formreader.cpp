/*
 * Turns JSON form definitions into live components on a form. Registered paths are looked up by
 * class name, loaded and parsed, and each document is applied by a reader of its own, which
 * creates components and sets their properties at once but holds back references and event
 * bindings until the whole component tree exists. Once the last document is in, the tab order is
 * set and the form's members are bound. The registries and the caches of parsed documents and
 * decoded images are shared by all forms of the process, and registering a definition or an
 * overlay empties both caches.
 */
#include "forms/formreader.h"

#include "core/boundedfile.h"
#include "core/exception.h"
#include "forms/classregistry.h"
#include "vcl/controlprops.h"
#include "vcl/events.h"
#include "vcl/tform.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QPointer>
#include <QResource>
#include <QWidget>

#include <algorithm>

namespace kdr {

namespace {

QHash<QString, QString> &definitions()
{
    static auto *d = new QHash<QString, QString>; // outlives modules unloaded at exit
    return *d;
}

QHash<QString, QString> &overlays()
{
    static auto *o = new QHash<QString, QString>;
    return *o;
}

// Held through QPointer, so an object deleted after its registration reads back as null instead of
// a dangling pointer.
QHash<QString, QPointer<QObject>> &globals()
{
    static auto *g = new QHash<QString, QPointer<QObject>>;
    return *g;
}

// A property that points to another component, kept by name because the target may stand later in
// the document than the component that refers to it.
struct PendingReference
{
    QObject *object;
    QString property;
    QString target;
};

// An event still to be bound; an empty handler name means that the event is to be cleared.
struct PendingEvent
{
    QObject *object;
    QString event;
    QString handler;
};

// Compiled-in resources and inline images never change while we run, and several controls of a
// form (and every launch of it) share the same few glyphs: each is decoded once.
bool immutableSource(const QString &text)
{
    return text.startsWith(QLatin1String(":/")) || text.startsWith(QLatin1String("data:"));
}

QHash<QString, QImage> &decodedImages()
{
    static auto *d = new QHash<QString, QImage>;
    return *d;
}

QHash<QString, QJsonObject> &parsedDefinitions()
{
    static auto *p = new QHash<QString, QJsonObject>;
    return *p;
}

// A module (re)loaded registers its definitions anew, and its resources may differ from those
// of the copy loaded before.
void forgetDecoded()
{
    decodedImages().clear();
    parsedDefinitions().clear();
}

// Returns a null image when the text cannot be decoded. Failures are not cached, so the next use
// of the same text tries again, and a file on disk is read anew each time.
QImage imageFrom(const QString &text)
{
    QHash<QString, QImage> &decoded = decodedImages();
    const bool cacheable = immutableSource(text);
    if (cacheable) {
        const auto it = decoded.constFind(text);
        if (it != decoded.constEnd())
            return *it;
    }
    static const QString prefix = QStringLiteral("data:image/png;base64,");
    QImage img;
    if (text.startsWith(prefix))
        img.loadFromData(QByteArray::fromBase64(text.mid(prefix.size()).toLatin1()), "PNG");
    else
        img = QImage(text);
    if (cacheable && !img.isNull())
        decoded.insert(text, img);
    return img;
}

// One document applied to one form; collects what must wait until every component exists.
class DocumentReader
{
public:
    DocumentReader(TForm *form, QString origin, bool overlay = false)
        : m_form(form), m_origin(std::move(origin)), m_overlay(overlay)
    {
    }

    // Applies the document in a fixed order: the form's own properties, then the component tree,
    // then the references, then the events. A failure throws out of here and undoes nothing, so
    // whatever was applied before it stays on the form.
    void read(const QJsonObject &doc)
    {
        const QString cls = doc.value(QLatin1String("class")).toString();
        if (cls.isEmpty())
            fail(QStringLiteral("falta a classe do formulário (\"class\")."));
        if (m_overlay && cls != QString::fromLatin1(m_form->metaObject()->className()).section(QLatin1String("::"), -1))
            fail(QStringLiteral("a sobreposição é da classe '%1', não desta.").arg(cls));
        setProperties(m_form, doc.value(QLatin1String("properties")).toObject());
        collectEvents(m_form, doc.value(QLatin1String("events")).toObject());
        readComponents(doc.value(QLatin1String("components")).toArray(), m_form);
        for (const PendingReference &r : std::as_const(m_references))
            resolveReference(r);
        for (const PendingEvent &e : std::as_const(m_events))
            bindEvent(e);
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        // Names the form's class and the document's origin, so callers pass just the detail. It
        // never returns, which lets them go on as if the checked condition held.
        throw Exception(QStringLiteral("Definição do formulário %1 (%2): %3")
                            .arg(QString::fromLatin1(m_form->metaObject()->className()), m_origin, what));
    }

    // An entry with a class creates a component, and one without a class changes a component that
    // must already exist. The parent widget matters just for creation: an inherited component
    // keeps its place wherever the entry is nested.
    void readComponents(const QJsonArray &list, QWidget *parentWidget)
    {
        for (const QJsonValue &v : list) {
            const QJsonObject c = v.toObject();
            const QString name = c.value(QLatin1String("name")).toString();
            if (name.isEmpty())
                fail(QStringLiteral("componente sem nome."));
            QObject *obj = m_form->component(name);
            const QString cls = c.value(QLatin1String("class")).toString();
            if (m_overlay && !cls.isEmpty())
                fail(QStringLiteral("uma sobreposição só muda propriedades; o componente '%1' não pode ser criado nela.")
                         .arg(name));
            if (!cls.isEmpty()) {
                if (obj)
                    fail(QStringLiteral("o componente '%1' já existe.").arg(name));
                obj = create(cls, name, parentWidget);
            } else if (!obj) {
                fail(QStringLiteral("o componente herdado '%1' não existe.").arg(name));
            }
            setProperties(obj, c.value(QLatin1String("properties")).toObject());
            // Shown with its window once its size is set (showing it before would measure its
            // contents for a size of its own); hidden ones say Visible false.
            QWidget *w = qobject_cast<QWidget *>(obj);
            if (!cls.isEmpty() && w && !(w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden()))
                w->show();
            collectEvents(obj, c.value(QLatin1String("events")).toObject());
            // Children come after their container has been created and given its properties, since
            // they need it as their parent widget.
            const QJsonArray children = c.value(QLatin1String("components")).toArray();
            if (!children.isEmpty()) {
                QWidget *w = qobject_cast<QWidget *>(obj);
                if (!w)
                    fail(QStringLiteral("o componente '%1' não é um controle e não pode conter outros.").arg(name));
                readComponents(children, w);
            }
        }
    }

    // The component is added to the form under its name at once, so a later entry that creates the
    // same name is caught and the pending references can find it.
    QObject *create(const QString &cls, const QString &name, QWidget *parentWidget)
    {
        const ClassRegistry &reg = ClassRegistry::instance();
        if (!reg.contains(cls))
            fail(QStringLiteral("classe desconhecida '%1' (componente '%2').").arg(cls, name));
        // A non-visual class gets no parent widget, even when its entry is nested in a control.
        QObject *obj = reg.create(cls, m_form, reg.isVisual(cls) ? parentWidget : nullptr);
        m_form->addComponent(name, obj);
        return obj;
    }

    void setProperties(QObject *obj, const QJsonObject &props)
    {
        // QJsonObject keeps its keys sorted, so properties are set in key order, not in the order
        // the document lists them. A property setter must not count on another property written
        // earlier in the file.
        for (auto it = props.begin(); it != props.end(); ++it)
            setProperty(obj, it.key(), it.value());
    }

    // A property declared on the object's class wins over a common control property of the same
    // name; the latter is tried for widgets alone. Errors from either path are caught here to add
    // the property's and the component's name.
    void setProperty(QObject *obj, const QString &name, const QJsonValue &value)
    {
        const QMetaObject *mo = obj->metaObject();
        const int idx = mo->indexOfProperty(name.toLatin1().constData());
        try {
            if (idx >= 0) {
                writeMetaProperty(obj, mo->property(idx), name, value);
                return;
            }
            if (QWidget *w = qobject_cast<QWidget *>(obj); w && ControlProperties::isControlProperty(name)) {
                ControlProperties::apply(w, name, value.toVariant());
                return;
            }
        } catch (const Exception &e) {
            fail(QStringLiteral("propriedade %1 de '%2': %3").arg(name, obj->objectName(), e.message()));
        }
        fail(QStringLiteral("propriedade desconhecida '%1' no componente '%2' (%3).")
                 .arg(name, obj->objectName(), QString::fromLatin1(mo->className())));
    }

    // Converts the JSON value to the property's declared type before writing it. Pointers to
    // objects are the exception: a name is queued for resolveReference(), and a JSON null clears
    // the property right away.
    void writeMetaProperty(QObject *obj, const QMetaProperty &p, const QString &name, const QJsonValue &value)
    {
        if (p.metaType().flags() & QMetaType::PointerToQObject) {
            if (value.isString())
                m_references.append({obj, name, value.toString()});
            else if (value.isNull())
                p.write(obj, QVariant::fromValue<QObject *>(nullptr));
            else
                throw Exception(QStringLiteral("espera o nome de um componente."));
            return;
        }
        QVariant v;
        if (p.isEnumType()) {
            bool ok = false;
            const int e = p.enumerator().keyToValue(value.toString().toLatin1().constData(), &ok);
            if (!ok)
                throw Exception(QStringLiteral("valor desconhecido '%1'.").arg(value.toString()));
            // The number is enough, as QMetaProperty::write() takes an int for an enum property.
            v = e;
        } else if (p.metaType() == QMetaType::fromType<QColor>()) {
            bool ok = false;
            v = ControlProperties::colorFromName(value.toString(), &ok);
            if (!ok)
                throw Exception(QStringLiteral("cor desconhecida '%1'.").arg(value.toString()));
        } else if (p.metaType() == QMetaType::fromType<QImage>()) {
            const QImage img = imageFrom(value.toString());
            if (img.isNull())
                throw Exception(QStringLiteral("imagem ilegível."));
            v = img;
        } else {
            v = value.toVariant();
            // Both tests are needed: canConvert() looks at the types alone, while convert() also
            // fails on the value. The text "abc" for an int property passes the first and fails
            // the second.
            if (!v.canConvert(p.metaType()) || !v.convert(p.metaType()))
                throw Exception(QStringLiteral("valor de tipo errado."));
        }
        if (!p.write(obj, v))
            throw Exception(QStringLiteral("valor não aceito."));
    }

    // Queues the events of one object for read() to bind at the end; an overlay may not have any,
    // and the error names the first one.
    void collectEvents(QObject *obj, const QJsonObject &events)
    {
        if (m_overlay && !events.isEmpty())
            fail(QStringLiteral("uma sobreposição só muda propriedades; o evento %1 de '%2' não pode ser ligado nela.")
                     .arg(events.begin().key(), obj->objectName()));
        for (auto it = events.begin(); it != events.end(); ++it)
            m_events.append({obj, it.key(), it.value().toString()});
    }

    // Follows a dotted path. The first part is a component of this form or, failing that, a
    // registered global, so a form's own component hides a global of the same name. For "a.b", "a"
    // is found that way, then "b" is sought as a direct child of it by object name, and last as a
    // property of it that holds an object. Returns null as soon as one part leads nowhere.
    QObject *resolve(const QString &path) const
    {
        const QStringList parts = path.split(QLatin1Char('.'));
        QObject *o = m_form->component(parts.first());
        if (!o)
            o = FormReader::global(parts.first());
        for (int i = 1; o && i < parts.size(); ++i) {
            const QByteArray seg = parts.at(i).toLatin1();
            QObject *next = o->findChild<QObject *>(parts.at(i), Qt::FindDirectChildrenOnly);
            if (!next && o->metaObject()->indexOfProperty(seg.constData()) >= 0)
                next = o->property(seg.constData()).value<QObject *>();
            o = next;
        }
        return o;
    }

    void resolveReference(const PendingReference &r)
    {
        QObject *target = resolve(r.target);
        if (!target)
            fail(QStringLiteral("propriedade %1 de '%2': o componente '%3' não existe.")
                     .arg(r.property, r.object->objectName(), r.target));
        const QMetaObject *mo = r.object->metaObject();
        const QMetaProperty p = mo->property(mo->indexOfProperty(r.property.toLatin1().constData()));
        const QMetaObject *wanted = p.metaType().metaObject();
        // The type is checked before writing so that the message can name the class expected; when
        // the property's type offers no meta-object, the check is left to the write.
        if (wanted && !target->metaObject()->inherits(wanted))
            fail(QStringLiteral("propriedade %1 de '%2': '%3' não é um %4.")
                     .arg(r.property, r.object->objectName(), r.target, QString::fromLatin1(wanted->className())));
        bool written = false;
        try {
            QVariant v = QVariant::fromValue(target);
            // The variant holds a plain QObject pointer and is turned into the property's own
            // pointer type before the write.
            v.convert(p.metaType());
            written = p.write(r.object, v);
        } catch (const Exception &e) {
            fail(QStringLiteral("propriedade %1 de '%2' ('%3'): %4")
                     .arg(r.property, r.object->objectName(), r.target, e.message()));
        }
        // Outside the try: fail() throws the finished message, which must not be wrapped again.
        if (!written)
            fail(QStringLiteral("propriedade %1 de '%2': a referência a '%3' não é aceita.")
                     .arg(r.property, r.object->objectName(), r.target));
    }

    // Clearing on an empty handler lets a derived class's document drop an event that its base
    // class's document bound.
    void bindEvent(const PendingEvent &e)
    {
        EventHost *host = dynamic_cast<EventHost *>(e.object);
        EventBase *ev = host ? host->event(e.event) : nullptr;
        if (!ev)
            fail(QStringLiteral("evento desconhecido '%1' no componente '%2'.").arg(e.event, e.object->objectName()));
        // This comes after the lookup, so even clearing an event demands that the event exists.
        if (e.handler.isEmpty()) {
            ev->clear();
            return;
        }
        const QString err = ev->bindHandler(m_form, e.handler.toLatin1());
        // bindHandler() reports a problem as text, and an empty text means that the handler was
        // bound.
        if (!err.isEmpty())
            fail(QStringLiteral("evento %1 de '%2': %3.").arg(e.event, e.object->objectName(), err));
    }

    TForm *m_form;
    QString m_origin;
    bool m_overlay;
    // Both lists hold raw object pointers, and are filled while the components are read and worked
    // through at the end of read().
    QList<PendingReference> m_references;
    QList<PendingEvent> m_events;
};

// Tab order within each container by TabOrder, containers before their children.
void collectTabChain(const TForm *form, QWidget *container, QList<QWidget *> &chain)
{
    QList<QWidget *> kids;
    for (QObject *o : container->children()) {
        QWidget *w = qobject_cast<QWidget *>(o);
        // Keeps just the widgets the form knows as components under their own name. A widget that
        // a control made for its own use is passed over together with whatever lies inside it.
        if (w && form->component(w->objectName()) == w)
            kids.append(w);
    }
    std::stable_sort(kids.begin(), kids.end(), [](QWidget *a, QWidget *b) {
        const QVariant ta = a->property("TabOrder"), tb = b->property("TabOrder");
        // A widget without a TabOrder property sorts last, and the stable sort leaves equal values
        // in child order: orders 2, none, 0, 2 come out as 0, 2, 2, none.
        const int ia = ta.isValid() ? ta.toInt() : INT_MAX, ib = tb.isValid() ? tb.toInt() : INT_MAX;
        return ia < ib;
    });
    for (QWidget *w : kids) {
        // A container that takes no tab focus is left out of the chain itself, but its children
        // are still collected in its place.
        if (w->focusPolicy() & Qt::TabFocus)
            chain.append(w);
        collectTabChain(form, w, chain);
    }
}

// A module's literals go when the module is unloaded; the registry keeps copies of its own.
QString owned(const QString &text)
{
    // Building from pointer and length allocates new characters; a plain QString copy would go on
    // sharing the literal's memory.
    return QString(text.constData(), text.size());
}

} // namespace

void FormReader::registerDefinition(const QString &className, const QString &path)
{
    forgetDecoded();
    // Registering a class again replaces its earlier path.
    definitions().insert(owned(className), owned(path));
}

void FormReader::registerOverlay(const QString &className, const QString &path)
{
    forgetDecoded();
    if (path.isEmpty())
        overlays().remove(className);
    else
        overlays().insert(owned(className), owned(path));
}

void FormReader::registerGlobal(const QString &name, QObject *object)
{
    globals().insert(name, object);
}

QObject *FormReader::global(const QString &name)
{
    // An unknown name gives null, just as a deleted object does.
    return globals().value(name);
}

// Returns the root object of a definition, and throws when the text is not valid JSON or its root
// is something other than an object, such as an array.
QJsonObject FormReader::load(const QString &path)
{
    // A definition compiled into a module is parsed once, however often its form is opened;
    // files on disk are read anew, so an edited definition is seen at the next opening.
    QHash<QString, QJsonObject> &parsed = parsedDefinitions();
    const bool cacheable = immutableSource(path);
    if (cacheable) {
        const auto it = parsed.constFind(path);
        if (it != parsed.constEnd())
            return *it;
    }
    QByteArray text;
    const QResource resource(path.startsWith(QLatin1String(":/")) ? path : QString());
    // Compressed resource data is not JSON text as it lies in memory, so it takes the other branch
    // and is read through its path like a file.
    if (resource.isValid() && resource.data() && resource.compressionAlgorithm() == QResource::NoCompression) {
        // Parsed where it lies, without a copy.
        text = QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
    } else {
        const QString what = QCoreApplication::translate("kdr::FormReader", "definição de formulário");
        text = readBoundedFile(path, maxFileBytes, what);
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw Exception(QStringLiteral("Definição de formulário '%1' ilegível na posição %2: %3.")
                            .arg(path).arg(err.offset).arg(err.errorString()));
    // Stored after the checks above, so a document that failed to parse never enters the cache.
    if (cacheable)
        parsed.insert(path, doc.object());
    return doc.object();
}

void FormReader::apply(TForm *form)
{
    QStringList chain;
    // Walks from the form's own class up to, but not including, TForm and puts each class found in
    // front, which leaves the base first. With C derived from B and B from TForm, C is met first,
    // then B, and the chain is B, C. Classes without a definition are skipped.
    for (const QMetaObject *mo = form->metaObject(); mo && mo != &TForm::staticMetaObject; mo = mo->superClass()) {
        const QString cls = QString::fromLatin1(mo->className()).section(QLatin1String("::"), -1);
        if (definitions().contains(cls))
            chain.prepend(cls);
    }
    for (const QString &cls : std::as_const(chain)) {
        const QString path = definitions().value(cls);
        // Each document is finished, references and events included, before the next one starts,
        // so it can refer to components of earlier documents but not to those of later ones.
        applyDocument(form, load(path), path);
        const QString overlay = overlays().value(cls);
        if (!overlay.isEmpty())
            DocumentReader(form, overlay, true).read(load(overlay));
    }
    // Done once after the last document, because a derived class may add controls or change a
    // TabOrder it inherited.
    QList<QWidget *> tabChain;
    collectTabChain(form, form, tabChain);
    for (int i = 1; i < tabChain.size(); ++i)
        QWidget::setTabOrder(tabChain.at(i - 1), tabChain.at(i));
    // Comes last, when the components of all the documents exist.
    form->bindMembers();
}

void FormReader::applyDocument(TForm *form, const QJsonObject &doc, const QString &origin)
{
    // Applies the document alone: the tab order and the form's members are left as they were, as
    // apply() sees to those itself.
    DocumentReader(form, origin).read(doc);
}

QVariant FormReader::readProperty(const QObject *object, const QString &name)
{
    return ControlProperties::read(object, name);
}

} // namespace kdr
