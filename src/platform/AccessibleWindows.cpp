#include "platform/AccessibleWindows.h"

#include <QAccessible>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <QMetaObject>
#include <QWidget>

namespace kv {

namespace {

// The nearest class of Qt's own that `object`'s class derives from.
const QMetaObject* Nearest_Qt_Class(const QObject* object)
{
    const QMetaObject* m = object->metaObject();
    while (m && QByteArray(m->className()).contains("::"))
        m = m->superClass();
    return m;
}

}  // namespace

QAccessibleInterface* Accessible_Window_For(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow())
        return nullptr;
    // Asked once per class up the chain: answered for the object's own class only, and only
    // when that class is one of ours directly on QWidget (dialogs, main windows and Qt's
    // own windows keep the interfaces Qt gives them).
    if (className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (Nearest_Qt_Class(object) != &QWidget::staticMetaObject)
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

void Name_Scroll_Area(QAbstractScrollArea* area, const QString& name, const QString& description)
{
    if (!area)
        return;
    area->setAccessibleName(name);
    area->setAccessibleDescription(description);
    area->verticalScrollBar()->setAccessibleName(name + QStringLiteral(", scroll up and down"));
    area->horizontalScrollBar()->setAccessibleName(name + QStringLiteral(", scroll sideways"));
}

void Install_Accessible_Windows()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&Accessible_Window_For);
}

}  // namespace kv
