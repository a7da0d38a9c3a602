#pragma once

#include <QString>
#include <optional>

// How the settings and resume files turn text into numbers.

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
