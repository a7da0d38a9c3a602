#pragma once

#include <QString>
#include <optional>

// How the program turns text into numbers: the settings and resume files, and the window's number
// fields (position, length, songs played, delay), which hold numbers as text.

// The text as a number: a decimal number (sign, digits, an optional fraction and exponent) with
// nothing but blanks around it. "12", " -3.5 ", "1E3" are numbers; "", "12ABC", "1,5", "&H10"
// are not.
std::optional<double> NumberFromText(const QString &text);

// The number rounded to the nearest integer (halves to the even one); none when the text is not
// a number or lies outside the range of an int.
std::optional<int> IntegerFromText(const QString &text);

// The number that the text starts with, after leading blanks ("61 SECONDS" gives 61); 0 when it
// starts with no number.
double LeadingNumber(const QString &text);

// The whole part of LeadingNumber, for the window's number fields: " 12x" is 12, "Delay" is 0.
qint64 NumericValue(const QString &text);

// `n` right-aligned in six characters, blanks in front; a longer number is shown whole.
QString RightAligned(qint64 n);
