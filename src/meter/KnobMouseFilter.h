#pragma once
// Watches the knob surface for mouse presses and moves and hands them, in the knob's
// user scale, to the gain knob.

#include <QObject>

namespace kv {

class DrawSurface;
class GainKnob;

class KnobMouseFilter : public QObject {
    Q_OBJECT
public:
    KnobMouseFilter(DrawSurface& picKnob, GainKnob& knob, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DrawSurface& surface_;
    GainKnob& knob_;
};

}  // namespace kv
