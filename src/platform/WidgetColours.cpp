/*
 * Sets a widget's palette colours from the program's colour encoding through ToQColor; each
 * function ignores a null widget.
 */
#include "platform/WidgetColours.h"

#include "platform/DrawSurface.h"

namespace kv {

void SetBackColour(QWidget* w, VbColor back)
{
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ToQColor(back));
    p.setColor(QPalette::Button, ToQColor(back));
    w->setPalette(p);
    // Without auto-fill the Window colour is never painted, so giving a back colour also makes the
    // widget opaque.
    w->setAutoFillBackground(true);
}

void SetForeColour(QWidget* w, VbColor fore)
{
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, ToQColor(fore));
    p.setColor(QPalette::ButtonText, ToQColor(fore));
    p.setColor(QPalette::Text, ToQColor(fore));
    w->setPalette(p);
}

void SetBackOpaque(QWidget* w, bool opaque)
{
    if (w)
        w->setAutoFillBackground(opaque);
}

}  // namespace kv
