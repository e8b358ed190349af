#pragma once
// The pages of a PDF report as they fill: the page size the reader's locale prints on,
// text laid out in lines that go on to the next page where a page is full, and each
// page's footer. Drawn through QPdfWriter, so text stays text (selectable, searchable).
//
// Every length is in points (the writer's resolution is 72 dots an inch).

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <functional>

class QPainter;
class QPdfWriter;
class QPaintDevice;

namespace kv {

// Letter where the locale measures in inches or is of the United States or Canada, else A4.
QPageSize ReportPageSize(const QLocale& locale);

// Lays out the pages. With no painter it only counts them (the first pass, which finds
// the count the footers give).
class ReportFlow {
public:
    // `device` gives the fonts' metrics; `painter` and `writer` draw (both null: count only).
    ReportFlow(QPaintDevice& device, QRectF body, QPainter* painter, QPdfWriter* writer);

    QRectF body() const { return body_; }
    double y() const { return y_; }
    double spaceLeft() const { return body_.bottom() - y_; }
    int page() const { return page_; }
    bool drawing() const { return painter_ != nullptr; }
    QPainter* painter() const { return painter_; }
    QPaintDevice& device() const { return device_; }

    // Drawn at the top of every page after the first (a table's header).
    std::function<void()> onNewPage;
    // Drawn at the foot of every page.
    std::function<void(int page)> footer;

    // Makes room for `height` points: a new page when this one has not enough.
    void need(double height);
    void newPage();
    void advance(double height) { y_ += height; }
    // The end of the last page (its footer).
    void finish();

    // `text` in `font`, wrapped within [x, x + width) from the current y on, going on to
    // the next page where needed; line breaks in the text are kept. y ends below its
    // last line.
    struct Lines {
        int lines = 0;
        double lineHeight = 0;
    };
    Lines text(const QString& text, const QFont& font, double x, double width, const QColor& colour = Qt::black);

private:
    QPaintDevice& device_;
    QRectF body_;
    QPainter* painter_;
    QPdfWriter* writer_;
    double y_;
    int page_ = 1;
};

// `points` high text in the report's face.
QFont ReportFont(double points, bool bold = false);

}  // namespace kv
