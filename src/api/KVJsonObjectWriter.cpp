/*
 * Turns a record into the text of a request body by walking its Qt meta object. write first builds
 * the indented object from the properties, then looks up the wrapper for the record's class,
 * pushes the options or gaps of a card in before the closing brace and puts the wrapper around the
 * whole. The steps are tied together by the text's ending: the insertion counts two characters
 * back from the end. The sorted property list of a class is built once and shared by all writers.
 */
#include "KVJsonObjectWriter.h"

#include <algorithm>

#include <QHash>
#include <QMetaProperty>
#include <QVector>

#include "KVAnswerInputItem.h"
#include "KVAnswerStatistics.h"
#include "KVCategory.h"
#include "KVConfig.h"
#include "KVDeviceEntity.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVJsonText.h"
#include "KVLearnSelection.h"
#include "KVLearningHistory.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"
#include "KVServerAccountData.h"

namespace {

// One row of the lookup from class to wrapper; a null prefix means that the class alone does not
// decide and cardPrefix is asked for it.
struct Wrapper {
    const QMetaObject* recordClass;
    const char* prefix;
};

// Tested in this order; a derived class counts as the class it derives from.
const Wrapper Wrappers[] = {
    {&KVServerAccountData::staticMetaObject, "{\"user\":"},
    {&KVDeviceEntity::staticMetaObject, "{\"device\":"},
    {&KVCategory::staticMetaObject, "{\"category\":"},
    {&KVLesson::staticMetaObject, "{\"lesson\":"},
    {&KVFileCard::staticMetaObject, nullptr},
    {&KVFilecardUserdata::staticMetaObject, "{\"filecarduserdata\":"},
    {&KVFilecardUserdataNote::staticMetaObject, "{\"filecarduserdatanote\":"},
    {&KVMedia::staticMetaObject, "{\"media\":"},
    {&KVLearnSelection::staticMetaObject, "{\"selection\":"},
    {&KVFilecardLearningMethod::staticMetaObject, "{\"methodInfo\":"},
    {&KVFilecardStatistics::staticMetaObject, "{\"statistics\":"},
    {&KVConfig::staticMetaObject, "{\"config\":"},
    {&KVLearningHistory::staticMetaObject, "{\"history\":"},
    {&KVAnswerStatistics::staticMetaObject, "{\"kvanswerstatistic\":"},
};

// Text and vocabulary cards share the default; they differ on the server side by a member of the
// card, not by the wrapper.
QByteArray cardPrefix(const KVFileCard* card)
{
    switch (card->getFilecardType()) {
    case KVConnection::FilecardTypeMultipleChoice:
        return "{\"choiceCard\":";
    case KVConnection::FilecardTypeCloze:
        return "{\"inputItemFilecard\":";
    default:
        return "{\"textCard\":";
    }
}

QByteArray wrapperPrefix(const QObject* object, bool& known)
{
    known = true;
    // The first match ends the search, so a class listed after its own base class would never be
    // reached.
    for (const Wrapper& wrapper : Wrappers) {
        if (!object->metaObject()->inherits(wrapper.recordClass))
            continue;
        if (!wrapper.prefix)
            return cardPrefix(static_cast<const KVFileCard*>(object));
        return wrapper.prefix;
    }
    // An empty prefix alone would not tell the caller that the class is not in the table, hence
    // the separate flag.
    known = false;
    return QByteArray();
}

struct NamedProperty {
    QString name;
    int index;
};

// A class's properties in the order the server's members go: by name.
const QVector<NamedProperty>& propertiesByName(const QMetaObject* meta)
{
    static QHash<const QMetaObject*, QVector<NamedProperty>> cache;
    auto cached = cache.find(meta);
    if (cached != cache.end())
        return *cached;
    QVector<NamedProperty> properties;
    // Counting from 0 takes in the inherited properties, QObject's objectName among them; one that
    // must not be sent has to be among the ignored names.
    for (int index = 0; index < meta->propertyCount(); ++index)
        properties.append({QString::fromLatin1(meta->property(index).name()), index});
    // QString compares by code unit, so capitals sort before small letters.
    std::sort(properties.begin(), properties.end(),
              [](const NamedProperty& left, const NamedProperty& right) { return left.name < right.name; });
    return *cache.insert(meta, properties);
}

} // namespace

KVJsonObjectWriter::KVJsonObjectWriter(const QStringList& ignoredProperties)
    : m_ignoredProperties(ignoredProperties)
{
}

QByteArray KVJsonObjectWriter::write(const QObject* object) const
{
    if (!object)
        return QByteArray();
    QByteArray text = propertiesAsIndentedJson(object);
    bool known = false;
    const QByteArray prefix = wrapperPrefix(object, known);
    // An unlisted class goes out without wrapper and without nested array, but still as a complete
    // object.
    if (!known) {
        KVLogger::instance()->logError(QStringLiteral("Object not known to JSON Converter."));
        return text;
    }
    // The nested array goes right before the closing brace and its line feed.
    text.insert(text.size() - 2, nestedArray(object));
    // A card whose side could not be converted would go up half-converted.
    const auto* card = qobject_cast<const KVFileCard*>(object);
    // Asked only after the properties and the nested array were read, so that a failure noted
    // during that reading still stops the card.
    if (card && card->sideConversionFailed()) {
        KVLogger::instance()->logError(QStringLiteral("Card %1 not written: a side could not be converted.")
                                           .arg(card->getFilecardCloudID()));
        return QByteArray();
    }
    // The prefix opens the outer object and this brace closes it: {"lesson": then the record's own
    // object, then }.
    return prefix + text + '}';
}

// The members one per line, indented by four blanks, as QJsonDocument's
// indented form has them; the server and the nested arrays rely on the
// closing brace and line feed at the end.
QByteArray KVJsonObjectWriter::propertiesAsIndentedJson(const QObject* object) const
{
    QByteArray json("{\n");
    bool first = true;
    for (const NamedProperty& property : propertiesByName(object->metaObject())) {
        if (m_ignoredProperties.contains(property.name))
            continue;
        if (!first)
            json += ",\n";
        first = false;
        json += "    ";
        KVJsonText::appendString(json, property.name);
        json += ": ";
        KVJsonText::appendValue(json, object->metaObject()->property(property.index).read(object), 1);
    }
    // Both forms end in a closing brace and a line feed, also when no property was written. write
    // inserts two characters before the end and would break the text if this ending changed.
    json += first ? "}\n" : "\n}\n";
    return json;
}

// The result begins with a comma because it follows the last property, so at least one property
// has to be written before it. An empty result makes the insertion in write do nothing.
QByteArray KVJsonObjectWriter::nestedArray(const QObject* object) const
{
    const auto* card = qobject_cast<const KVFileCard*>(object);
    if (!card)
        return QByteArray();
    switch (card->getFilecardType()) {
    case KVConnection::FilecardTypeMultipleChoice:
        return ", \"answers\":[" + joinedElements(card->getOptions_const()) + ']';
    case KVConnection::FilecardTypeCloze:
        return ", \"filecardAnswerInputItems\":[" + joinedElements(card->getItems_const()) + ']';
    default:
        return QByteArray();
    }
}

// Options and gaps are written bare, without a wrapper, and the ignored names apply to them as
// well.
template <typename Element>
QByteArray KVJsonObjectWriter::joinedElements(const QList<Element*>& elements) const
{
    QByteArrayList texts;
    for (const Element* element : elements)
        texts.append(propertiesAsIndentedJson(element));
    return texts.join(',');
}
