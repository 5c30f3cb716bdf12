#pragma once

#include <initializer_list>

#include <QObject>
#include <QVariant>

// Data-driven checks of a record's Qt property table: the names (the JSON and
// XML keys), their order, types, and that each property writes and reads its
// field. Call addRows in a _data function and verify in the test function.
class KVPropertyTable
{
public:
    struct Row {
        const char* name;
        int type;
        QVariant written;
        // Left invalid when the property reads back what was written.
        QVariant read = QVariant();
    };

    static void addRows(std::initializer_list<Row> rows);
    static void verify(QObject& object);
};
