/*
 * Checks how the exceptions build their texts. KVException joins the sentence for its code with a
 * detail, in one form for what() and in another for reason(), and raising it again must not add
 * the sentence twice. The crypto and serialization exceptions use a separator of their own and lie
 * outside the KVException hierarchy. Expected sentences come from KVLanguageText, so the tests do
 * not depend on their wording.
 */
#include <QTest>

#include "KVCryptoException.h"
#include "KVException.h"
#include "KVLanguageText.h"
#include "KVSerializationException.h"
#include "KVTestMain.h"
#include "texts/app.h"

class TestKVException : public QObject
{
    Q_OBJECT

private slots:
    void textIsCodeTextAndDetail_data();
    void textIsCodeTextAndDetail();
    void reraiseKeepsTextAndCode();
    void reasonJoinsTheSentences();
    void equalityComparesTheText();
    void layerExceptionsUseSpacedColon_data();
    void layerExceptionsUseSpacedColon();
    void layerExceptionsAreNoKVException();
};

void TestKVException::textIsCodeTextAndDetail_data()
{
    // Codes are plain ints, so that rows can also use numbers without a sentence of their own,
    // such as 3 and 40.
    QTest::addColumn<int>("code");
    QTest::addColumn<qint64>("textId");
    QTest::newRow("own text") << int(KVException::UserNotFound) << KVTextId::ExceptionUserNotFound;
    QTest::newRow("folder") << int(KVException::DirectoryNotCreated) << KVTextId::ExceptionDirectoryNotCreated;
    QTest::newRow("code 3 has no text") << 3 << KVTextId::ExceptionDefault;
    QTest::newRow("code 40 has no text") << 40 << KVTextId::ExceptionDefault;
    // Having a named code does not imply a sentence: this one and the next fall back to the
    // default.
    QTest::newRow("schema update uses the default") << int(KVException::DatabaseUpdateFailed) << KVTextId::ExceptionDefault;
    QTest::newRow("registry value missing") << int(KVException::RegistryValueMissing) << KVTextId::ExceptionDefault;
}

void TestKVException::textIsCodeTextAndDetail()
{
    QFETCH(int, code);
    QFETCH(qint64, textId);
    const KVException exception(QStringLiteral("the detail"), KVException::ErrorCode(code));
    QCOMPARE(QString::fromUtf8(exception.what()), "\n" + KVLanguageText::ui(textId) + ": the detail");
    // The code is kept as given even where the text fell back to the default.
    QCOMPARE(int(exception.getErrorCode()), code);
    QVERIFY(!exception.isReraised());
}

void TestKVException::reraiseKeepsTextAndCode()
{
    // An exception thrown inside a catch block leaves that try, so a second one around it is
    // needed to catch it.
    try {
        try {
            // The dash and the umlaut show that the text survives the way through UTF-8 and back.
            throw KVException(QStringLiteral("Profil fehlt – ä"), KVException::UserNotFound);
        } catch (const KVException& caught) {
            // what() already contains the line break, the sentence and the detail. Passing true
            // marks the text as finished, so nothing is put in front of it again.
            throw KVException(QString::fromUtf8(caught.what()), caught.getErrorCode(), true);
        }
    } catch (const KVException& reraised) {
        const KVException original(QStringLiteral("Profil fehlt – ä"), KVException::UserNotFound);
        QCOMPARE(QString::fromUtf8(reraised.what()), QString::fromUtf8(original.what()));
        QCOMPARE(reraised.getErrorCode(), KVException::UserNotFound);
        QVERIFY(reraised.isReraised());
    }
}

// The reason fills another sentence's gap: the code's sentence and the
// detail follow each other with no mark between them, whoever raised it again.
void TestKVException::reasonJoinsTheSentences()
{
    const QString detail = QStringLiteral("Das Konto a@b.org konnte nicht angelegt werden.");
    const KVException original(detail, KVException::DatabaseQueryFailed);
    const QString expected = KVLanguageText::ui(KVTextId::ExceptionDatabaseQueryFailed) + QLatin1Char(' ') + detail;
    QCOMPARE(original.reason(), expected);
    // The copy must still give both forms, the one with the colon from what() and the one with a
    // space from reason().
    const KVException reraised = KVException::reraisedFrom(original);
    QCOMPARE(reraised.reason(), expected);
    QCOMPARE(QString::fromUtf8(reraised.what()), QString::fromUtf8(original.what()));
    QCOMPARE(reraised.getErrorCode(), KVException::DatabaseQueryFailed);
    QVERIFY(reraised.isReraised());
    // A finished text brings its leading line break along; reason() removes it and adds no
    // sentence.
    QCOMPARE(KVException(QStringLiteral("\nSo wie es kam."), KVException::NoSpecificError, true).reason(),
             QStringLiteral("So wie es kam."));
}

void TestKVException::equalityComparesTheText()
{
    const KVException a(QStringLiteral("x"), KVException::WrongPassword);
    QVERIFY(a == KVException(QStringLiteral("x"), KVException::WrongPassword));
    // The detail is the same, but the sentence for the code is part of the text, so a different
    // code makes the exceptions unequal.
    QVERIFY(!(a == KVException(QStringLiteral("x"), KVException::PasswordsDiffer)));
    QVERIFY(!(a == KVException(QStringLiteral("y"), KVException::WrongPassword)));
}

void TestKVException::layerExceptionsUseSpacedColon_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expectedCrypto");
    QTest::addColumn<QString>("expectedSerialization");
    QTest::newRow("own text")
        << 1 << KVLanguageText::ui(KVTextId::CryptoExceptionCode1) << KVLanguageText::ui(KVTextId::SerializationExceptionCode1);
    // Code 9 gets the default sentence, which has a gap for the program's name.
    QTest::newRow("default names the program")
        << 9 << KVLanguageText::ui(KVTextId::CryptoExceptionDefault).arg("Oskerra-Raduzereri")
        << KVLanguageText::ui(KVTextId::SerializationExceptionDefault).arg("Oskerra-Raduzereri");
}

void TestKVException::layerExceptionsUseSpacedColon()
{
    QFETCH(int, code);
    QFETCH(QString, expectedCrypto);
    QFETCH(QString, expectedSerialization);
    QCOMPARE(QString::fromUtf8(KVCryptoException(QStringLiteral("d"), code).what()), expectedCrypto + " : d");
    QCOMPARE(QString::fromUtf8(KVSerializationException(QStringLiteral("d"), code).what()), expectedSerialization + " : d");
    // Checks the rows themselves: the name has to appear for code 9 and must be absent for code 1.
    QVERIFY(expectedCrypto.contains("Oskerra-Raduzereri") == (code == 9));
}

void TestKVException::layerExceptionsAreNoKVException()
{
    bool caughtAsKVException = false;
    try {
        // The KVException handler comes first and would catch any class derived from it. The
        // second handler takes the exception as a std::runtime_error, so it does not escape the
        // test.
        throw KVCryptoException(QStringLiteral("d"), 0);
    } catch (const KVException&) {
        caughtAsKVException = true;
    } catch (const std::runtime_error&) {
    }
    QVERIFY(!caughtAsKVException);
}

KV_TEST_MAIN(TestKVException)
#include "tst_kvexception.moc"
