/*
 * Draws the daily net-weight chart as a 1600 by 620 white image. It has a right-to-left title,
 * horizontal grid lines with English-digit labels on a rounded scale, and one blue bar per day,
 * with its value above and its day below. Values arrive in kilograms and are plotted in tonnes
 * (divided by 1000). With no days, the axes are still drawn and an empty-chart text fills the plot
 * area.
 */
#include "core/reports/reportchart.h"

#include "core/texts/reportengine.h"

#include "core/reports/persianfont.h"

#include <QFont>
#include <QLocale>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace ReportParts {

QImage dailyChart(const QList<std::pair<QString, double>> &days)
{
    const QSize size(1600, 620);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setFamilies(PersianFont::families());
    font.setPixelSize(30);
    p.setFont(font);
    // The plot leaves 130 px on the left for the axis labels, 40 px on the right, 80 px above for
    // the title and 70 px below for the day labels.
    const QRectF plot(130, 80, size.width() - 170, size.height() - 150);

    QTextOption rtl(Qt::AlignCenter);
    rtl.setTextDirection(Qt::RightToLeft);
    QFont titleFont = font;
    titleFont.setPixelSize(38);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.drawText(QRectF(0, 6, size.width(), 60), Texts::ReportEngine::ChartTitle.str(), rtl);
    p.setFont(font);

    double top = 0;
    for (const auto &day : days)
        top = std::max(top, day.second / 1000.0);
    // A round step of 1, 2 or 5 times a power of ten, about five lines.
    double step = 1;
    if (top > 0) {
        const double raw = top / 5;
        const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
        // Example: a top of 23.4 t gives raw 4.68 and magnitude 1, and the ratio 4.68 is at most
        // 5, so the step is 5 and the grid runs 0, 5, …, 25.
        step = raw / magnitude <= 1 ? magnitude : raw / magnitude <= 2 ? 2 * magnitude : raw / magnitude <= 5 ? 5 * magnitude : 10 * magnitude;
    }
    // The max keeps the axis at least one step high, so an empty or all-zero list still divides by
    // a positive axisTop (step 1, axis 1).
    const double axisTop = std::max(step, std::ceil(top / step) * step);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Steps below one tonne need two decimals so that labels such as 0.20 and 0.40 stay distinct.
    const int decimals = step < 1 ? 2 : 0;

    p.setPen(QPen(QColor(210, 210, 210), 1));
    // The half-step slack lets the last line at axisTop through despite rounding in the repeated
    // additions.
    for (double v = 0; v <= axisTop + step / 2; v += step) {
        const double y = plot.bottom() - v / axisTop * plot.height();
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y - 20, plot.left() - 12, 40), Qt::AlignRight | Qt::AlignVCenter,
                   english.toString(v, 'f', decimals));
        p.setPen(QPen(QColor(210, 210, 210), 1));
    }
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());

    if (days.isEmpty()) {
        p.drawText(plot, Texts::ReportEngine::ChartEmpty.str(), rtl);
        return image;
    }
    const double slot = plot.width() / days.size();
    const double barWidth = std::min(slot * 0.7, 120.0);
    // Day labels are 200 px wide, so only every labelEvery-th day is named, keeping labels at
    // least about 190 px apart; 30 days give slots of 47.7 px and a label every fourth day.
    const int labelEvery = std::max(1, int(std::ceil(190.0 / slot)));
    for (int i = 0; i < days.size(); ++i) {
        const double value = days[i].second / 1000.0;
        const double h = value / axisTop * plot.height();
        const double x = plot.left() + slot * i + (slot - barWidth) / 2;
        p.fillRect(QRectF(x, plot.bottom() - h, barWidth, h), QColor(44, 110, 170));
        // Values above bars appear only when a slot is at least 90 px wide, which holds for up to
        // 15 days.
        if (slot >= 90) {
            p.setPen(Qt::black);
            p.drawText(QRectF(x - 40, plot.bottom() - h - 42, barWidth + 80, 40), Qt::AlignHCenter | Qt::AlignBottom,
                       english.toString(value, 'f', 2));
        }
        if (i % labelEvery == 0) {
            p.setPen(Qt::black);
            p.drawText(QRectF(plot.left() + slot * i + slot / 2 - 100, plot.bottom() + 10, 200, 40),
                       Qt::AlignHCenter | Qt::AlignTop, days[i].first);
        }
    }
    return image;
}

} // namespace ReportParts
