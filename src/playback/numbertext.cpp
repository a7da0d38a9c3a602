/*
 * Parses the whole number at the start of field text and pads numbers for display.
 */
#include "playback/numbertext.h"

qint64 NumericValue(const QString &text)
{
    int i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    const int start = i;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    // A lone sign, no digits or a value beyond 64 bits fails here and yields 0.
    bool ok = false;
    const qint64 value = text.mid(start, i - start).toLongLong(&ok);
    return ok ? value : 0;
}

QString RightAligned(qint64 n) { return QString::number(n).rightJustified(6, QLatin1Char(' ')); }
