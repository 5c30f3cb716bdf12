#pragma once

#include <QObject>

class KVFileCard;

// One row of the card table: points to the card it shows (not owned).
class KVTableViewItem : public QObject
{
    Q_OBJECT

public:
    KVTableViewItem(KVFileCard* card, QObject* parent);

    KVFileCard* getFileCard() const;
    KVFileCard* data() const;
    void setFileCard(KVFileCard* card);
    bool hasFileCard() const;

private:
    KVFileCard* m_pFileCard;
};
