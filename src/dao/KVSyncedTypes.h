#pragma once

#include <QList>
#include <QString>

// The eleven synchronised object types, in the order their changed flags are
// cleared. A type is addressed by its type name; the table that holds it has
// the same name except for the options, whose table kept its older name. Table
// names reach statements only from this list.
class KVSyncedTypes
{
public:
    enum Type {
        Category,
        Lesson,
        Filecard,
        Media,
        LearnSelection,
        FilecardLearningMethod,
        LearningHistory,
        FilecardStatistics,
        Option,
        FilecardUserdata,
        FilecardUserdataNote
    };

    static QList<Type> all();
    static QString typeName(Type type);
    static QString tableName(Type type);
    // False when the name is none of the eleven type names.
    static bool fromTypeName(const QString& typeName, Type& type);
};
