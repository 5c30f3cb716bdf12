#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QObject;

// Writes a record as the server reads it: its Qt properties as members in
// name order, wrapped in a one-member object named after the record's class;
// multiple-choice and cloze cards carry their options or gaps as a nested array.
class KVJsonObjectWriter
{
public:
    explicit KVJsonObjectWriter(const QStringList& ignoredProperties = QStringList());

    // Empty for a null object and for a card with a side that could not be
    // converted to the server form; the bare object text for a class the
    // server does not know.
    QByteArray write(const QObject* object) const;

private:
    QByteArray propertiesAsIndentedJson(const QObject* object) const;
    QByteArray nestedArray(const QObject* object) const;
    template <typename Element>
    QByteArray joinedElements(const QList<Element*>& elements) const;

    QStringList m_ignoredProperties;
};
