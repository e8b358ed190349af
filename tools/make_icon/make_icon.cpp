// kv-make-icon: draws the program's icon, a meter dial with its needle, as an SVG file
// and as PNG files of the sizes a desktop asks for. One description of the drawing
// serves both, so the scalable and the fixed-size icons always agree.
//
//   kv-make-icon OUTDIR        writes OUTDIR/kelvane3.svg and OUTDIR/kelvane3-<N>.png

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <cmath>
#include <cstdio>

namespace {

// The drawing on a 256 x 256 canvas.
constexpr double kCanvas = 256;
const QColor kTile(0x24, 0x33, 0x44);      // rounded tile behind the dial
const QColor kFace(0xF4, 0xEF, 0xE1);      // dial face
const QColor kInk(0x1D, 0x27, 0x33);       // rim, scale, hub
const QColor kRedZone(0xD2, 0x31, 0x2A);   // end of the scale
const QColor kNeedle(0xE0, 0x8A, 0x00);    // the needle
// The pivot sits below the canvas centre, so the scale and needle fill the upper part of the tile.
const QPointF kPivot(128, 176);            // where the needle turns
constexpr double kScaleRadius = 112;
// The scale spans 110 degrees, symmetric about upright; the needle rests at 22 degrees, right of
// centre.
constexpr double kScaleFrom = -55, kScaleTo = 55;  // degrees from upright
constexpr double kNeedleAt = 22;

// Turns an angle measured clockwise from straight up around kPivot into canvas coordinates; y is
// subtracted because canvas y grows downward. Example: radius 100 at 90 degrees gives (228, 176).
QPointF Polar(double radius, double degreesFromUp)
{
    const double a = degreesFromUp * M_PI / 180.0;
    return {kPivot.x() + radius * std::sin(a), kPivot.y() - radius * std::cos(a)};
}

// Two fixed decimals keep SVG coordinates short and stable from run to run.
QString Num(double v)
{
    return QString::number(v, 'f', 2);
}

// Builds an SVG arc around the pivot from angle from to angle to; sweep flag 1 draws it clockwise
// on screen, and large-arc 0 suits spans under 180 degrees, as both spans used here are.
QString ArcPath(double radius, double from, double to)
{
    const QPointF a = Polar(radius, from), b = Polar(radius, to);
    return QStringLiteral("M %1 %2 A %3 %3 0 0 1 %4 %5").arg(Num(a.x()), Num(a.y()), Num(radius), Num(b.x()), Num(b.y()));
}

// Every shape here has a twin, with the same numbers and in the same order, in Png; a change to
// one must be made to the other or the two icons drift apart.
QString Svg()
{
    QString s;
    s += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n");
    s += QStringLiteral("  <rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"44\" fill=\"%1\"/>\n").arg(kTile.name());
    // The face is an upper half-circle of radius 104 from (24,176) to (232,176) around the pivot,
    // then straight sides down to y 200 and rounded corners at y 216.
    s += QStringLiteral("  <path d=\"M 24 176 A 104 104 0 0 1 232 176 L 232 200 Q 232 216 216 216 L 40 216 Q 24 216 24 200 Z\" "
                        "fill=\"%1\" stroke=\"%2\" stroke-width=\"6\"/>\n").arg(kFace.name(), kInk.name());
    // The scale arc at radius 92 is ink from -55 to 35 degrees; its last 20 degrees, 35 to 55, are
    // drawn thicker in red.
    s += QStringLiteral("  <path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"6\" stroke-linecap=\"round\"/>\n")
             .arg(ArcPath(kScaleRadius - 20, kScaleFrom, kScaleTo - 20), kInk.name());
    s += QStringLiteral("  <path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"10\" stroke-linecap=\"round\"/>\n")
             .arg(ArcPath(kScaleRadius - 20, kScaleTo - 20, kScaleTo), kRedZone.name());
    for (int i = 0; i <= 4; ++i) {
        // i from 0 to 4 gives ticks at -55, -27.5, 0, 27.5 and 55 degrees, each running from
        // radius 76 to 98.
        const double d = kScaleFrom + i * (kScaleTo - kScaleFrom) / 4;
        const QPointF a = Polar(kScaleRadius - 36, d), b = Polar(kScaleRadius - 14, d);
        s += QStringLiteral("  <line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"6\" stroke-linecap=\"round\"/>\n")
                 .arg(Num(a.x()), Num(a.y()), Num(b.x()), Num(b.y()), kInk.name());
    }
    // The needle reaches radius 94, just past the scale arc at 92.
    const QPointF tip = Polar(kScaleRadius - 18, kNeedleAt);
    s += QStringLiteral("  <line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"10\" stroke-linecap=\"round\"/>\n")
             .arg(Num(kPivot.x()), Num(kPivot.y()), Num(tip.x()), Num(tip.y()), kNeedle.name());
    s += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"16\" fill=\"%3\"/>\n").arg(Num(kPivot.x()), Num(kPivot.y()), kInk.name());
    s += QStringLiteral("</svg>\n");
    return s;
}

// Maps from-up, clockwise angles onto QPainter's: the start becomes 90 - from and the span is
// negated so the arc runs clockwise. Example: -55 to 35 gives start 145*16 = 2320 and span -90*16
// = -1440.
void ArcStroke(QPainter& p, double radius, double from, double to)
{
    // QPainter angles: degrees counter-clockwise from 3 o'clock, in 1/16.
    const QRectF box(kPivot.x() - radius, kPivot.y() - radius, 2 * radius, 2 * radius);
    p.drawArc(box, int((90 - from) * 16), int(-(to - from) * 16));
}

QImage Png(int size)
{
    // A transparent premultiplied image leaves the corners outside the rounded tile see-through.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // All drawing below uses 256-unit canvas coordinates; the scale maps them onto size pixels,
    // e.g. a factor of 0.0625 for 16.
    p.scale(size / kCanvas, size / kCanvas);
    p.setPen(Qt::NoPen);
    p.setBrush(kTile);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    QPainterPath face;
    face.moveTo(24, 176);
    // The box is centred on the pivot with radius 104; starting at 180 degrees with a -180 sweep
    // runs clockwise over the top, matching the SVG face.
    face.arcTo(QRectF(24, 72, 208, 208), 180, -180);
    face.lineTo(232, 200);
    face.quadTo(232, 216, 216, 216);
    face.lineTo(40, 216);
    face.quadTo(24, 216, 24, 200);
    face.closeSubpath();
    p.setPen(QPen(kInk, 6));
    p.setBrush(kFace);
    p.drawPath(face);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kInk, 6, Qt::SolidLine, Qt::RoundCap));
    ArcStroke(p, kScaleRadius - 20, kScaleFrom, kScaleTo - 20);
    p.setPen(QPen(kRedZone, 10, Qt::SolidLine, Qt::RoundCap));
    ArcStroke(p, kScaleRadius - 20, kScaleTo - 20, kScaleTo);
    p.setPen(QPen(kInk, 6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i <= 4; ++i) {
        const double d = kScaleFrom + i * (kScaleTo - kScaleFrom) / 4;
        p.drawLine(Polar(kScaleRadius - 36, d), Polar(kScaleRadius - 14, d));
    }
    p.setPen(QPen(kNeedle, 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(kPivot, Polar(kScaleRadius - 18, kNeedleAt));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(kPivot, 16, 16);
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv-make-icon OUTDIR\n");
        return 2;
    }
    // Set before the QGuiApplication exists, so painting works without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates OUTDIR itself, with any missing parents.
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "kv-make-icon: cannot make %s\n", argv[1]);
        return 1;
    }
    QFile svg(out.filePath(QStringLiteral("kelvane3.svg")));
    // Open, write and flush are each checked, so a short or failed write ends with status 1 rather
    // than leaving a bad icon in place.
    if (!svg.open(QIODevice::WriteOnly) || svg.write(Svg().toUtf8()) < 0 || !svg.flush()) {
        std::fprintf(stderr, "kv-make-icon: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    // Each size is painted afresh from the 256-unit drawing, not scaled down from a larger bitmap.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString path = out.filePath(QStringLiteral("kelvane3-%1.png").arg(size));
        if (!Png(size).save(path, "PNG")) {
            std::fprintf(stderr, "kv-make-icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
