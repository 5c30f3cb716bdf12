#pragma once

class KVFileCard;

// One row of the card table: points to the card it shows (not owned). A
// plain object, not a QObject: a table lists a lesson's every card, and the
// model owns its rows.
class KVTableViewItem
{
public:
    explicit KVTableViewItem(KVFileCard* card);

    KVFileCard* getFileCard() const;
    KVFileCard* data() const;
    void setFileCard(KVFileCard* card);
    bool hasFileCard() const;

private:
    KVFileCard* m_pFileCard;
};
