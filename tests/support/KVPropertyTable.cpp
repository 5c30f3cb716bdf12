/*
 * Turns a list of expected properties into QtTest rows and checks one row at a time against an
 * object's meta-object. Each row carries its position and the total, so an added, missing or
 * reordered property fails the test too.
 */
#include "KVPropertyTable.h"

#include <QMetaProperty>
#include <QTest>

void KVPropertyTable::addRows(std::initializer_list<Row> rows)
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("read");
    int index = 0;
    for (const Row& row : rows) {
        QTest::newRow(row.name) << index << int(rows.size()) << QString::fromLatin1(row.name) << row.type
                                << row.written << (row.read.isValid() ? row.read : row.written);
        ++index;
    }
}

void KVPropertyTable::verify(QObject& object)
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QVariant, written);
    QFETCH(QVariant, read);

    const QMetaObject* meta = object.metaObject();
    // The offset leaves out inherited properties: a direct subclass of QObject has objectName at
    // 0, so its own index 0 is property 1.
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), count);
    const QMetaProperty property = meta->property(meta->propertyOffset() + index);
    QCOMPARE(QString::fromLatin1(property.name()), name);
    QCOMPARE(property.userType(), type);
    QVERIFY(property.isReadable());
    QVERIFY(property.isWritable());
    // write() is false when the value cannot be converted to the property's type.
    QVERIFY(property.write(&object, written));
    QCOMPARE(property.read(&object), read);
}
