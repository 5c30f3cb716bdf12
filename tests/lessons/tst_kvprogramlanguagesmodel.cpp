/*
 * Checks a string list model of language codes that shows a name and a flag icon for each code.
 * The tests cover the three default rows, a code it doesn't know and the general rules Qt sets for
 * item models.
 */
#include <QAbstractItemModelTester>
#include <QIcon>
#include <QTest>

#include "KVProgramLanguagesModel.h"
#include "KVTestMain.h"

class TestKVProgramLanguagesModel : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void codeWithoutFlagShowsItsNameOnly();
    void passesTheModelTester();
};

void TestKVProgramLanguagesModel::rows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("German") << 0 << "DE" << "Deutsch";
    QTest::newRow("English") << 1 << "EN" << "English";
    QTest::newRow("Portuguese") << 2 << "PT" << QStringLiteral("Português");
}

void TestKVProgramLanguagesModel::rows()
{
    QFETCH(int, row);
    QFETCH(QString, code);
    QFETCH(QString, name);
    KVProgramLanguagesModel model;
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.stringList().at(row), code);
    const QModelIndex index = model.index(row);
    QCOMPARE(model.data(index, Qt::DisplayRole).toString(), name);
    const QIcon flag = model.data(index, Qt::DecorationRole).value<QIcon>();
    QVERIFY(!flag.isNull());
    // Two separately built icons can't be compared directly, so both are rendered at the same size
    // and their pixels compared. The expected file name uses the code in lower case: DE leads to
    // de.jpg.
    QCOMPARE(flag.pixmap(24, 16).toImage(),
             QIcon(QStringLiteral(":/images/recources/img/lang/%1.jpg").arg(code.toLower())).pixmap(24, 16).toImage());
    // The raw code is available through stringList(), not through the edit role.
    QVERIFY(!model.data(index, Qt::EditRole).isValid());
}

void TestKVProgramLanguagesModel::codeWithoutFlagShowsItsNameOnly()
{
    KVProgramLanguagesModel model;
    // Replaces the default codes; XX has neither flag nor name, so row 1 must give a null icon and
    // an empty text.
    model.setStringList({QStringLiteral("DE"), QStringLiteral("XX")});
    const QModelIndex unknown = model.index(1);
    QVERIFY(model.data(unknown, Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(model.data(unknown, Qt::DisplayRole).toString(), QString());
}

void TestKVProgramLanguagesModel::passesTheModelTester()
{
    KVProgramLanguagesModel model;
    // The tester checks the model as soon as it is constructed, and in this mode a broken rule
    // counts as a failure of the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 3);
}

KV_TEST_MAIN(TestKVProgramLanguagesModel)
#include "tst_kvprogramlanguagesmodel.moc"
