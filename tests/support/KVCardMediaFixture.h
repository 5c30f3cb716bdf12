#pragma once

#include <memory>

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

class KVFileCard;
class KVTestDatabase;

// A signed-in user's fresh database whose lesson 3 holds two stored cards: the
// ground of the card media tests, the first card the one being edited.
class KVCardMediaFixture
{
public:
    KVCardMediaFixture();
    ~KVCardMediaFixture();

    // Once per test program: the machine identity and the user with a registration.
    static void prepareMachine(const QString& user);

    // A picture of one colour as PNG file bytes.
    static QByteArray pngBytes(const QSize& size, QColor colour);

    bool open(const QString& user);
    void close();

    KVTestDatabase* database() const;
    KVFileCard* card() const;
    KVFileCard* otherCard() const;

private:
    std::unique_ptr<KVTestDatabase> m_pDatabase;
    std::unique_ptr<KVFileCard> m_pCard;
    std::unique_ptr<KVFileCard> m_pOtherCard;
};
