#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <utility>

namespace ReportParts {

// Net tonnage per day as bars, earliest day on the left: (day, kilograms) in order.
QImage dailyChart(const QList<std::pair<QString, double>> &days);

} // namespace ReportParts
