#pragma once
// A meter panel as the window lays it out, on a 400x400 surface: the dial face and hub
// shapes, the readout label, the dial, and pixel helpers that find a needle's angle.

#include <QLabel>
#include <QtTest>
#include <cmath>
#include <memory>

#include "support/FakeClock.h"
#include "meter/Dial.h"
#include "meter/GainKnob.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/DrawSurface.h"
#include "state/SessionState.h"

namespace kvtest {

using namespace kv;

inline bool SameColour(const QColor& c, VbColor v)
{
    return FromQColor(c) == v;
}

struct Panel {
    SessionState state;
    FakeClock clock;
    DrawSurface panel;
    QLabel lblOutput;
    int shaCircle = -1;
    int shaCentre = -1;
    std::unique_ptr<Dial> dial;

    Panel()
    {
        panel.resize(400, 400);
        panel.setScale(-1000, 1000, 2000, -2000);
        panel.setBackColor(state.Back_Color);
        shaCircle = panel.addShape(state.Dial_Color);
        panel.setShapeGeometry(shaCircle, -750, 750, 1500, 1500);
        shaCentre = panel.addShape(Palette::Black);
        panel.setShapeGeometry(shaCentre, -100, 100, 200, 200);
        const auto& texts = kv::GainLabelTexts();
        for (int i = 1; i <= 23; ++i)
            state.Gain_Labels[i] = QString::fromLatin1(texts[i]);
        state.Needle_Color = state.GainNeedle_Color;
        dial = std::make_unique<Dial>(state, clock, panel, &lblOutput);
        dial->Draw_Dial(true);
    }
};

// Dial angle (clockwise from straight up) of the pixels of `colour` on the circle of
// `radius` around the centre: the circular mean of the matching sample angles, or NaN
// when no pixel matches. `around`/`window` restrict the search to one sector.
inline double MeasuredDialAngle(const QImage& img, const DrawSurface& s, double radius, VbColor colour,
                                double around = 0, double window = M_PI)
{
    double sx = 0, sy = 0;
    int n = 0;
    const int samples = 7200;
    for (int i = 0; i < samples; ++i) {
        const double a = around - window + 2 * window * i / samples;
        const double x = radius * std::sin(a), y = radius * std::cos(a);
        const QPointF w = s.toWidget(x, y) * img.devicePixelRatio();
        const int px = static_cast<int>(std::floor(w.x())), py = static_cast<int>(std::floor(w.y()));
        if (px < 0 || py < 0 || px >= img.width() || py >= img.height())
            continue;
        if (FromQColor(img.pixelColor(px, py)) == colour) {
            sx += std::sin(a);
            sy += std::cos(a);
            ++n;
        }
    }
    return n == 0 ? std::nan("") : std::atan2(sx, sy);
}

// Difference of two angles folded into -pi..pi.
inline double AngleDiff(double a, double b)
{
    double d = std::fmod(a - b, 2 * M_PI);
    if (d > M_PI)
        d -= 2 * M_PI;
    if (d < -M_PI)
        d += 2 * M_PI;
    return d;
}

inline int CountColour(const QImage& img, VbColor colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (FromQColor(img.pixelColor(x, y)) == colour)
                ++n;
    return n;
}

}  // namespace kvtest
