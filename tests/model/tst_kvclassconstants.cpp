#include <QTest>

#include "KVFileWriteback.h"
#include "KVLearningMethod.h"
#include "KVLearningOptionRules.h"

// Constants of classes bound to a reference (std::max, std::chrono, a hash
// lookup) need a definition; an optimised build folds such uses and links
// without one, an unoptimised or sanitizer build does not. Taking their
// addresses asks for the definition in every build.
class TestKVClassConstants : public QObject
{
    Q_OBJECT

private slots:
    void constantsBoundToReferencesAreDefined();
};

void TestKVClassConstants::constantsBoundToReferencesAreDefined()
{
    const QVector<const int*> constants = {&KVLearningMethod::RandomId, &KVLearningMethod::LongTimeId,
                                           &KVLearningMethod::SequenceId, &KVFileWriteback::IntervalMilliseconds,
                                           &KVLearningOptionRules::BoxCount};
    for (const int* constant : constants)
        QVERIFY(constant);
    QCOMPARE(std::max(KVLearningMethod::LongTimeId, KVLearningMethod::RandomId), KVLearningMethod::LongTimeId);
}

QTEST_GUILESS_MAIN(TestKVClassConstants)
#include "tst_kvclassconstants.moc"
