#pragma once

#include <QVector>

#include "KVFilecardRepresentation.h"

// The records of one box in their order. A box may hold the whole collection
// and an answer takes a record out of its middle: the records are kept in
// blocks, so that only those of the record's block move up.
class KVLearnBoxRecords
{
public:
    int size() const;
    bool isEmpty() const;
    const KVFilecardRepresentation& at(int index) const;
    KVFilecardRepresentation& operator[](int index);
    void append(const KVFilecardRepresentation& record);
    KVFilecardRepresentation takeAt(int index);
    QVector<KVFilecardRepresentation> toVector() const;

    // Calls visit(position, record) for every record, in order.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        int position = 0;
        for (const QVector<KVFilecardRepresentation>& block : m_blocks) {
            for (const KVFilecardRepresentation& record : block)
                visit(position++, record);
        }
    }

private:
    // The block holding the index-th record and its place there.
    void locate(int index, int& block, int& offset) const;

    QVector<QVector<KVFilecardRepresentation>> m_blocks;
    int m_size = 0;
};
