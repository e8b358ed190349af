#pragma once
// Back and fore colours of ordinary controls (labels, check boxes) in the program's
// colour encoding.

#include <QWidget>

#include "platform/Colour.h"

namespace kv {

void SetBackColour(QWidget* w, VbColor back);
void SetForeColour(QWidget* w, VbColor fore);
// Opaque: the back colour is painted; transparent: the parent shows through.
void SetBackOpaque(QWidget* w, bool opaque);

}  // namespace kv
