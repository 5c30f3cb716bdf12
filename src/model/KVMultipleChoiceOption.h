#pragma once

#include <QString>

#include "KVBusinessLogicObject.h"
#include "KVCardSideForm.h"

// An answer option of a multiple-choice card. Texts are held in the local
// form; the "answer" and "explanation" properties carry the server form.
class KVMultipleChoiceOption : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(bool state READ isTrue WRITE setTrue)
    Q_PROPERTY(QString answer READ getSyncPreparedAnswer WRITE setSyncPreparedAnswer)
    Q_PROPERTY(QString explanation READ getSyncPreparedExplanation WRITE setSyncPreparedExplanation)

public:
    explicit KVMultipleChoiceOption(QObject* parent = nullptr);
    ~KVMultipleChoiceOption() override;

    bool isTrue() const;
    void setTrue(bool rightAnswer);
    const QString& getAnswer() const;
    void setAnswer(const QString& answer);
    QString getExplanation() const;
    void setExplanation(const QString& explanation);
    bool getExplanationChanged() const;
    void setExplanationChanged(bool changed);

    QString getPlainTextAnswer() const;
    QString getPlainTextExplanation() const;

    QString getSyncPreparedAnswer() const;
    void setSyncPreparedAnswer(const QString& serverHtml);
    QString getSyncPreparedExplanation() const;
    void setSyncPreparedExplanation(const QString& serverHtml);
    // True once a side could not be converted between the forms.
    bool sideConversionFailed() const;

    // Texts and right-answer flag only.
    bool operator==(const KVMultipleChoiceOption& other) const;
    void copyContent(const KVMultipleChoiceOption* source);

    void clear() override;

private:
    bool m_rightAnswer = false;
    QString m_answer;
    QString m_explanation;
    bool m_explanationSet = false;
    KVCardSideForm m_sideForm;
};
