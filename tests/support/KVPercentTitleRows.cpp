/*
 * Fills the QtTest data table with titles that hold a percent sign, each paired with the numbered
 * title expected from the import.
 */
#include "KVPercentTitleRows.h"

#include <QStringList>
#include <QTest>

void KVPercentTitleRows::add()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Teil %1") << QStringList{"Teil %1"} << "Teil %1" << "Teil %1 1";
    // With "Kap %2" and "Kap %2 1" both stored, the first free number is 2.
    QTest::newRow("Kap %2") << QStringList{"Kap %2", "Kap %2 1"} << "Kap %2" << "Kap %2 2";
    QTest::newRow("100%") << QStringList{"100%"} << "100%" << "100% 1";
}
