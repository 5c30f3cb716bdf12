#include "KVRowState.h"

#include <QDate>
#include <QDateTime>

int KVRowState::deletedValue(KVConnection::KVObjectStatus status)
{
    return status == KVConnection::KVObjectStatusRemoved ? 1 : 0;
}

KVConnection::KVObjectStatus KVRowState::statusOf(const QVariant& deleted)
{
    return statusOf(deleted.toInt());
}

KVConnection::KVObjectStatus KVRowState::statusOf(int deleted)
{
    return deleted == 1 ? KVConnection::KVObjectStatusRemoved : KVConnection::KVObjectStatusActive;
}

KVConnection::KVObjectStatus KVRowState::statusOfCard(const QVariant& deleted)
{
    return deleted.toInt() == 0 ? KVConnection::KVObjectStatusActive : KVConnection::KVObjectStatusRemoved;
}

bool KVRowState::isChanged(const QVariant& changed)
{
    return isChanged(changed.toInt());
}

bool KVRowState::isChanged(int changed)
{
    return changed == 1;
}

QDateTime KVRowState::utcFromMilliseconds(const QVariant& milliseconds)
{
    return utcFromMilliseconds(milliseconds.toLongLong());
}

QDateTime KVRowState::utcFromMilliseconds(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

namespace {

// The last count digits of value into text from position at, the rest of
// the field left as it stands (zeros).
void writeDigits(QString& text, int at, int count, int value)
{
    for (int index = at + count - 1; index >= at; --index, value /= 10)
        text[index] = QLatin1Char(char('0' + value % 10));
}

}

// Written for every learning state a store writes: formatted by hand, as
// QDateTime writes it for the years it writes with four digits.
QVariant KVRowState::learnedTimeText(const QDateTime& time)
{
    if (!time.isValid())
        return QVariant(QVariant::String);
    const qint64 milliseconds = time.toMSecsSinceEpoch();
    const qint64 millisecondsPerDay = 86400000;
    qint64 days = milliseconds / millisecondsPerDay;
    qint64 ofDay = milliseconds % millisecondsPerDay;
    if (ofDay < 0) {
        ofDay += millisecondsPerDay;
        --days;
    }
    const QDate date = QDate(1970, 1, 1).addDays(days);
    if (date.year() < 1 || date.year() > 9999)
        return time.toUTC().toString(Qt::ISODateWithMs);
    QString text(QStringLiteral("0000-00-00T00:00:00.000Z"));
    writeDigits(text, 0, 4, date.year());
    writeDigits(text, 5, 2, date.month());
    writeDigits(text, 8, 2, date.day());
    writeDigits(text, 11, 2, int(ofDay / 3600000));
    writeDigits(text, 14, 2, int(ofDay / 60000 % 60));
    writeDigits(text, 17, 2, int(ofDay / 1000 % 60));
    writeDigits(text, 20, 3, int(ofDay % 1000));
    return text;
}

QPair<QString, QString> KVRowState::learnedDayBounds(const QDate& dayUtc)
{
    const QDateTime dayStart(dayUtc, QTime(0, 0), Qt::UTC);
    return {learnedTimeText(dayStart).toString(), learnedTimeText(dayStart.addDays(1)).toString()};
}

namespace {

// The digits of text from position at, or -1 when one of them is no digit.
int digitsAt(const QString& text, int at, int count)
{
    int value = 0;
    for (int index = at; index < at + count; ++index) {
        const ushort digit = text.at(index).unicode() - '0';
        if (digit > 9)
            return -1;
        value = value * 10 + digit;
    }
    return value;
}

// The form learnedTimeText writes, read without the general ISO parser; an
// invalid result leaves the text to that parser.
QDateTime fromWrittenForm(const QString& text)
{
    static const QString Separators = QStringLiteral("--T::.Z");
    static const int SeparatorPositions[] = {4, 7, 10, 13, 16, 19, 23};
    if (text.size() != 24)
        return QDateTime();
    for (int index = 0; index < Separators.size(); ++index) {
        if (text.at(SeparatorPositions[index]) != Separators.at(index))
            return QDateTime();
    }
    const int year = digitsAt(text, 0, 4);
    const QDate date(year, digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2), digitsAt(text, 20, 3));
    // A year that is no number would read as the valid year -1.
    if (year < 1 || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

}

// Every learning state of a session start passes here.
QDateTime KVRowState::learnedTimeFromText(const QVariant& text)
{
    if (text.isNull())
        return QDateTime();
    const QString written = text.toString();
    const QDateTime fast = fromWrittenForm(written);
    return fast.isValid() ? fast : QDateTime::fromString(written, Qt::ISODateWithMs);
}
