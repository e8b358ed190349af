/*
 * Picks the report's paper size and font and lays text out down the body rectangle, page by page.
 * ReportFlow tracks the current y and the page number. text and need move to a new page when a
 * line does not fit. newPage first runs the footer of the page being left, then onNewPage on the
 * new one. With no painter and no writer, the same steps only count pages.
 */
#include "exports/ReportPage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

namespace kv {

QPageSize ReportPageSize(const QLocale& locale)
{
    const bool letter = locale.measurementSystem() == QLocale::ImperialUSSystem
        || locale.territory() == QLocale::UnitedStates || locale.territory() == QLocale::Canada;
    return QPageSize(letter ? QPageSize::Letter : QPageSize::A4);
}

QFont ReportFont(double points, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    // No ligatures: "fi" stays two letters, so the text is found as it was written.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

ReportFlow::ReportFlow(QPaintDevice& device, QRectF body, QPainter* painter, QPdfWriter* writer)
    : device_(device), body_(body), painter_(painter), writer_(writer), y_(body.top())
{
}

void ReportFlow::need(double height)
{
    // A page that is still empty is never left, so an item taller than the body stays there
    // instead of producing blank pages.
    if (y_ + height > body_.bottom() && y_ > body_.top())
        newPage();
}

void ReportFlow::newPage()
{
    if (footer)
        footer(page_);
    if (writer_)
        writer_->newPage();
    // The page number rises even when only counting, so both passes agree on the total.
    ++page_;
    y_ = body_.top();
    if (onNewPage)
        onNewPage();
}

void ReportFlow::finish()
{
    if (footer)
        footer(page_);
}

ReportFlow::Lines ReportFlow::text(const QString& text, const QFont& font, double x, double width,
                                   const QColor& colour)
{
    QString t = text;
    // Every kind of line break becomes QChar::LineSeparator, which QTextLayout treats as a forced
    // break.
    t.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    t.replace(QLatin1Char('\r'), QChar::LineSeparator);
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(t, font, &device_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    Lines out;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
        ++out.lines;
        out.lineHeight = line.height();
    }
    layout.endLayout();
    if (out.lines == 0)
        out.lineHeight = QFontMetricsF(font, &device_).height();
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        need(line.height());  // a new page draws its own header first
        if (painter_) {
            painter_->setPen(colour);
            line.draw(painter_, QPointF(x, y_));
        }
        y_ += line.height();
    }
    return out;
}

}  // namespace kv
