#pragma once
// A drawing surface: a widget backed by a persistent image, drawn on with immediate
// calls in a user coordinate system. What is drawn stays until Cls(), survives repaints
// and is kept at the screen's device pixel ratio, so it is sharp at any scale.
//
// Composition, bottom to top: the back colour, the filled circle shapes, the drawing.
// So lines drawn over a shape show on top of it, and a moving element is erased by
// drawing it again in the colour beneath it.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Colour.h"

namespace kv {

QColor ToQColor(VbColor c);
VbColor FromQColor(const QColor& c);

class DrawSurface : public QWidget {
    Q_OBJECT
public:
    explicit DrawSurface(QWidget* parent = nullptr);

    // A drawing reaches the window this long after the first change since the last
    // refresh (the refresh runs at most once a frame).
    static constexpr int kRepaintDelayMs = 15;

    // User scale: x runs from left to left+width, y from top to top+height. A negative
    // height makes y grow upwards.
    void setScale(double left, double top, double width, double height);
    double scaleLeft() const { return left_; }
    double scaleTop() const { return top_; }
    double scaleWidth() const { return width_; }
    double scaleHeight() const { return height_; }

    // Fills with the back colour and discards all drawing.
    void Cls();

    void setBackColor(VbColor c);
    VbColor backColor() const { return back_; }
    void setForeColor(VbColor c) { fore_ = c; }
    VbColor foreColor() const { return fore_; }
    void setFillColor(VbColor c) { fill_ = c; }
    VbColor fillColor() const { return fill_; }
    void setFillSolid(bool solid) { fillSolid_ = solid; }  // closed figures filled or not
    void setDrawWidth(int pixels);
    int drawWidth() const { return drawWidth_; }

    // Line from (x1,y1) to (x2,y2) in the given colour or the fore colour.
    void line(double x1, double y1, double x2, double y2, std::optional<VbColor> colour = {});
    // Outline of the rectangle with corners (x1,y1) and (x2,y2).
    void box(double x1, double y1, double x2, double y2, std::optional<VbColor> colour = {});
    // Full circle of radius r (user units of the x axis).
    void circle(double x, double y, double r, std::optional<VbColor> colour = {});
    // Arc drawn anticlockwise (as displayed) from start to end, radians from +x. A negative
    // angle means the arc ends at its magnitude and a radius line joins the centre to that
    // end; two negative angles make a pie wedge.
    void arc(double x, double y, double r, double start, double end, std::optional<VbColor> colour = {});
    // Point in the fore colour (or the given one), of the draw width; moves the current position.
    void pset(double x, double y, std::optional<VbColor> colour = {});

    // Current position and text: text is drawn in the fore colour, top-left at the position.
    double CurrentX = 0;
    double CurrentY = 0;
    void print(const QString& text);
    void setTextFont(const QFont& f) { textFont_ = f; }

    // Many drawing calls in a row share one painter while a Batch lives (drawing a chart
    // of hundreds of lines costs a fraction of opening a painter for each).
    class Batch {
    public:
        explicit Batch(DrawSurface& s);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        DrawSurface& s_;
        bool owner_ = false;
    };

    // Filled circle shapes beneath the drawing, placed in user coordinates.
    int addShape(VbColor fill);
    void setShapeGeometry(int id, double left, double top, double width, double height);
    void setShapeFill(int id, VbColor fill);
    void setShapeVisible(int id, bool visible);

    // The surface as displayed, at the device pixel ratio (for tests and screenshots).
    QImage composed() const;
    // Colour of the displayed pixel under the user point (x, y).
    QColor pixelAt(double x, double y) const;
    // Logical widget position of a user point.
    QPointF toWidget(double x, double y) const;
    QPointF toUser(const QPointF& widgetPos) const;
    qreal ratio() const { return image_.devicePixelRatio(); }

signals:
    // A paint of the surface ended (its drawing reached the window's backing store).
    void painted();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    struct Shape {
        double left = 0, top = 0, width = 0, height = 0;
        VbColor fill = 0;
        bool visible = true;
    };
    void ensureImage();
    void refreshRatio();
    // Adds an area (widget coordinates) to what the next screen refresh repaints.
    void markDirty(const QRectF& area);
    void markDirty();
    void paintLayers(QPainter& p) const;
    QPen pen(std::optional<VbColor> colour) const;
    // True when the painter's pen is the one pen(colour) makes.
    bool holdsPen(const QPainter& p, VbColor colour) const;
    double pxPerUnitX() const;

    class PaintOn;
    qreal dpr_ = 0;
    QImage image_;
    std::unique_ptr<QPainter> batch_;
    QRegion dirty_;
    QTimer repaintTimer_;
    std::vector<Shape> shapes_;
    double left_ = 0, top_ = 0, width_ = 1, height_ = 1;
    bool userScale_ = false;
    VbColor back_ = 0xFFFFFF, fore_ = 0, fill_ = 0;
    bool fillSolid_ = false;
    int drawWidth_ = 1;
    QFont textFont_;
};

}  // namespace kv
