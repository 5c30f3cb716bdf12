#pragma once

#include <QDate>
#include <QHash>
#include <QString>

// The local dates of many UTC date-times written as ISO text. Converting a
// time to local time asks the system for its time zone every time. Within
// an hour whose first and last second lie on the same local date at the same
// offset from UTC every time lies on that date, so one pair of conversions
// serves all times of that hour; other hours and other texts are converted
// one by one.
class KVLocalDates
{
public:
    QDate ofUtcText(const QString& text);

private:
    static qint64 utcHourOf(const QString& text);
    QDate dateOfWholeHour(qint64 utcHour);

    // An invalid date marks an hour that is not on one local date.
    QHash<qint64, QDate> m_dateOfHour;
};
