/*
 * Maps each synchronised object type to its type name and its table name, both read as system
 * texts through text ids. One switch holds the id pairs, typeName and tableName each pick one side
 * of a pair, and fromTypeName inverts the mapping by trying the types that all() lists. A new type
 * therefore needs an entry in both the switch and that list.
 */
#include "KVSyncedTypes.h"

#include "KVLanguageText.h"
#include "texts/sync.h"

namespace {
struct SyncedTypeTexts
{
    qint64 typeName;
    qint64 tableName;
};

SyncedTypeTexts textsOf(KVSyncedTypes::Type type)
{
    switch (type) {
    case KVSyncedTypes::Category:
        return {KVTextId::SyncTypeCategory, KVTextId::SyncTypeCategory};
    case KVSyncedTypes::Lesson:
        return {KVTextId::SyncTypeLesson, KVTextId::SyncTypeLesson};
    case KVSyncedTypes::Filecard:
        return {KVTextId::SyncTypeFilecard, KVTextId::SyncTypeFilecard};
    case KVSyncedTypes::Media:
        return {KVTextId::SyncTypeMedia, KVTextId::SyncTypeMedia};
    case KVSyncedTypes::LearnSelection:
        return {KVTextId::SyncTypeLearnSelection, KVTextId::SyncTypeLearnSelection};
    case KVSyncedTypes::FilecardLearningMethod:
        return {KVTextId::SyncTypeFilecardLearningMethod, KVTextId::SyncTypeFilecardLearningMethod};
    case KVSyncedTypes::LearningHistory:
        return {KVTextId::SyncTypeLearningHistory, KVTextId::SyncTypeLearningHistory};
    case KVSyncedTypes::FilecardStatistics:
        return {KVTextId::SyncTypeFilecardStatistics, KVTextId::SyncTypeFilecardStatistics};
    case KVSyncedTypes::Option:
        return {KVTextId::SyncTypeOption, KVTextId::SyncTableOption};
    case KVSyncedTypes::FilecardUserdata:
        return {KVTextId::SyncTypeFilecardUserdata, KVTextId::SyncTypeFilecardUserdata};
    case KVSyncedTypes::FilecardUserdataNote:
        return {KVTextId::SyncTypeFilecardUserdataNote, KVTextId::SyncTypeFilecardUserdataNote};
    }
    // Reached only by a value outside the enum, as every enumerator has a case above.
    return {0, 0};
}
}

QList<KVSyncedTypes::Type> KVSyncedTypes::all()
{
    return {Category,        Lesson,      Filecard,         Media,           LearnSelection, FilecardLearningMethod,
            LearningHistory, FilecardStatistics, Option,    FilecardUserdata, FilecardUserdataNote};
}

QString KVSyncedTypes::typeName(Type type)
{
    return KVLanguageText::sys(textsOf(type).typeName);
}

QString KVSyncedTypes::tableName(Type type)
{
    return KVLanguageText::sys(textsOf(type).tableName);
}

// The type parameter is written only on a match, so the caller's value survives an unknown name.
// The comparison is exact, case included.
bool KVSyncedTypes::fromTypeName(const QString& name, Type& type)
{
    for (Type candidate : all()) {
        if (typeName(candidate) == name) {
            type = candidate;
            return true;
        }
    }
    return false;
}
