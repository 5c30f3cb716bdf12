#pragma once

#include <QList>
#include <QString>

#include "KVConnection.h"

class KVMultipleChoiceOption;

// One parsed record of a CSV card file, as plain column text. It owns its
// options until a card takes them.
class KVCSVDataRow
{
public:
    KVCSVDataRow() = default;
    ~KVCSVDataRow();
    KVCSVDataRow(const KVCSVDataRow&) = delete;
    KVCSVDataRow& operator=(const KVCSVDataRow&) = delete;

    QString question;
    QString answer;
    QString crib;
    KVConnection::FilecardType cardType = KVConnection::FilecardTypeText;

    void addOption(KVMultipleChoiceOption* option);
    // Hands the options over; the row no longer deletes them.
    QList<KVMultipleChoiceOption*> takeOptions();

private:
    QList<KVMultipleChoiceOption*> m_options;
};
