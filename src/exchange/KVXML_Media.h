#pragma once

#include "KVMedia.h"

class KVFileCard;

// A medium read from an exchange file: it knows the card it belongs to, which
// the import store reads once the card has its local id. The card is not owned.
class KVXML_Media : public KVMedia
{
    Q_OBJECT

public:
    explicit KVXML_Media(QObject* parent = nullptr);
    KVXML_Media(const KVMedia& media, QObject* parent);

    void setCard(KVFileCard* card);
    KVFileCard* getCard() const;

private:
    KVFileCard* m_pCard = nullptr;
};
