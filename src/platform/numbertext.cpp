#include "platform/numbertext.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kNumber = QStringLiteral("[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?");

} // namespace

std::optional<double> NumberFromText(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^[ \\t]*(") + kNumber
                                          + QStringLiteral(")[ \\t]*$"));
    const QRegularExpressionMatch match = whole.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> IntegerFromText(const QString &text)
{
    const std::optional<double> number = NumberFromText(text);
    if (!number)
        return std::nullopt;
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    const double rounded = std::nearbyint(*number);
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(rounded);
}

double LeadingNumber(const QString &text)
{
    static const QRegularExpression leading(QStringLiteral("^[ \\t]*(") + kNumber
                                            + QStringLiteral(")"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch())
        return 0;
    const double value = match.captured(1).toDouble();
    return std::isfinite(value) ? value : 0;
}

qint64 NumericValue(const QString &text)
{
    const double value = std::trunc(LeadingNumber(text));
    constexpr double kLimit = 9.0e18; // within qint64
    return qint64(std::clamp(value, -kLimit, kLimit));
}

QString RightAligned(qint64 n) { return QString::number(n).rightJustified(6, QLatin1Char(' ')); }
