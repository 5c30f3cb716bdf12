#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QVector>

class KVFileCard;
class KVMultipleChoiceOption;

// The plain texts a card's row and its option rows store beside the sides,
// worked out before the rows are written. Working them out is most of a
// large store's own work, so a list of cards gets them on all cores, beside
// the writing of the rows of the cards before them.
class KVCardPlainTexts
{
public:
    struct Option
    {
        QString answer;
        QString explanation;
    };

    KVCardPlainTexts() = default;
    explicit KVCardPlainTexts(const KVFileCard& card);
    // Texts a caller made beside the sides it made them of.
    KVCardPlainTexts(QString question, QString answer, QString crib, QVector<Option> options);

    static QVector<Option> ofOptions(const QList<KVMultipleChoiceOption*>& options);
    // Each card's texts, in the order of the list, worked out on the thread
    // pool while the caller goes on; the cards are read only, and must not
    // change or go before the results are in.
    static QFuture<KVCardPlainTexts> ofCardsInBackground(const QList<KVFileCard*>& cards);

    const QString& question() const;
    const QString& answer() const;
    const QString& crib() const;
    const QVector<Option>& options() const;

private:
    QString m_question;
    QString m_answer;
    QString m_crib;
    QVector<Option> m_options;
};
