/*
 * Sends mouse presses and moves on the knob surface to the gain knob, converted to the surface's
 * user coordinates. The constructor installs the object as the surface's event filter.
 */
#include "meter/KnobMouseFilter.h"

#include <QMouseEvent>

#include "meter/GainKnob.h"
#include "platform/DrawSurface.h"

namespace kv {

KnobMouseFilter::KnobMouseFilter(DrawSurface& picKnob, GainKnob& knob, QObject* parent)
    : QObject(parent), surface_(picKnob), knob_(knob)
{
    surface_.installEventFilter(this);
}

bool KnobMouseFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &surface_
            && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)) {
        auto* m = static_cast<QMouseEvent*>(event);
        knob_.picKnob_Mouse(m->buttons(), surface_.toUser(m->position()));
        // Returning true consumes the event, so the surface never handles it itself.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kv
