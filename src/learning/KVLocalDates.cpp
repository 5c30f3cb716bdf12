/*
 * Turns UTC times given as ISO text into local dates, doing the costly zone conversion once per
 * hour where it can. A text in one of two fixed-width forms is reduced to its hour number since
 * the epoch, and the date remembered for that hour answers it. Any other text, and hours that
 * straddle two dates or offsets, go through Qt's full parse and conversion.
 */
#include "KVLocalDates.h"

#include <QDateTime>
#include <QTime>

namespace {

const qint64 SecondsPerHour = 3600;

// The number of count digits at position at, or -1 when one is no digit.
int digitsAt(const QString& text, int at, int count)
{
    int value = 0;
    for (int index = at; index < at + count; ++index) {
        const QChar digit = text.at(index);
        if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
            return -1;
        value = value * 10 + digit.digitValue();
    }
    return value;
}

bool hasSeparators(const QString& text)
{
    static const char Separators[] = "--T::";
    static const int Positions[] = {4, 7, 10, 13, 16};
    for (int index = 0; index < 5; ++index) {
        if (text.at(Positions[index]) != QLatin1Char(Separators[index]))
            return false;
    }
    return true;
}

// "yyyy-MM-ddTHH:mm:ssZ" or "yyyy-MM-ddTHH:mm:ss.zzzZ".
bool hasPlainForm(const QString& text)
{
    if (text.size() == 24)
        return text.at(19) == QLatin1Char('.') && digitsAt(text, 20, 3) != -1 && text.at(23) == QLatin1Char('Z');
    return text.size() == 20 && text.at(19) == QLatin1Char('Z');
}

}

QDate KVLocalDates::ofUtcText(const QString& text)
{
    const qint64 hour = utcHourOf(text);
    if (hour != -1) {
        const QDate date = dateOfWholeHour(hour);
        if (date.isValid())
            return date;
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime().date();
}

// The hours since the epoch of a time in the plain form, or -1 for any other text.
qint64 KVLocalDates::utcHourOf(const QString& text)
{
    // The length check has to come first, because hasSeparators reads up to position 16 unguarded.
    if (!hasPlainForm(text) || !hasSeparators(text))
        return -1;
    const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    // A year with a non-digit arrives as -1, which QDate takes as a valid year, so the 1970 bound
    // turns it away. That bound also keeps real hours from colliding with the -1 result.
    if (!date.isValid() || date.year() < 1970 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0
        || second > 59)
        return -1;
    // Minutes and seconds are dropped: 1970-01-02T05:59:59Z gives 24 + 5 = 29.
    return QDateTime(date, QTime(hour, 0), Qt::UTC).toSecsSinceEpoch() / SecondsPerHour;
}

QDate KVLocalDates::dateOfWholeHour(qint64 utcHour)
{
    auto known = m_dateOfHour.constFind(utcHour);
    if (known != m_dateOfHour.constEnd())
        return known.value();
    const QDateTime first = QDateTime::fromSecsSinceEpoch(utcHour * SecondsPerHour, Qt::UTC).toLocalTime();
    const QDateTime last = QDateTime::fromSecsSinceEpoch(utcHour * SecondsPerHour + SecondsPerHour - 1, Qt::UTC)
                               .toLocalTime();
    // At UTC+5:30 the hour from 18:00 UTC runs from 23:30 to 00:29:59 local time, so it is stored
    // as an invalid date and its times are converted singly.
    const bool wholeHour = first.date() == last.date() && first.offsetFromUtc() == last.offsetFromUtc();
    const QDate date = wholeHour ? first.date() : QDate();
    m_dateOfHour.insert(utcHour, date);
    return date;
}
