#pragma once

#include <QString>

// The number fields of the window (position, length, songs played, delay) hold numbers as text.

// The whole number a field's text starts with, after leading blanks; 0 when it starts with
// anything else ("Delay", ""). Like reading a number typed into a form: " 12x" is 12.
qint64 NumericValue(const QString &text);

// `n` right-aligned in six characters, blanks in front; a longer number is shown whole.
QString RightAligned(qint64 n);
