/*
 * Keeps a long list as blocks of at most 1024 records. Every access by index goes through
 * locate(), which walks the blocks; m_size must equal the sum of their sizes.
 */
#include "KVLearnBoxRecords.h"

namespace {

const int BlockSize = 1024;

}

int KVLearnBoxRecords::size() const
{
    return m_size;
}

bool KVLearnBoxRecords::isEmpty() const
{
    return m_size == 0;
}

const KVFilecardRepresentation& KVLearnBoxRecords::at(int index) const
{
    int block = 0;
    int offset = 0;
    locate(index, block, offset);
    return m_blocks.at(block).at(offset);
}

KVFilecardRepresentation& KVLearnBoxRecords::operator[](int index)
{
    int block = 0;
    int offset = 0;
    locate(index, block, offset);
    return m_blocks[block][offset];
}

void KVLearnBoxRecords::append(const KVFilecardRepresentation& record)
{
    // Only the last block is filled up; gaps that takeAt() left in earlier ones stay.
    if (m_blocks.isEmpty() || m_blocks.last().size() >= BlockSize) {
        m_blocks.append(QVector<KVFilecardRepresentation>());
        m_blocks.last().reserve(BlockSize);
    }
    m_blocks.last().append(record);
    ++m_size;
}

KVFilecardRepresentation KVLearnBoxRecords::takeAt(int index)
{
    int block = 0;
    int offset = 0;
    locate(index, block, offset);
    // Copied out first, as the block itself may go next.
    const KVFilecardRepresentation taken = m_blocks[block].takeAt(offset);
    // An emptied block is dropped, so that locate() need not step over it.
    if (m_blocks.at(block).isEmpty())
        m_blocks.removeAt(block);
    --m_size;
    return taken;
}

QVector<KVFilecardRepresentation> KVLearnBoxRecords::toVector() const
{
    QVector<KVFilecardRepresentation> records;
    records.reserve(m_size);
    for (const QVector<KVFilecardRepresentation>& block : m_blocks)
        records += block;
    return records;
}

void KVLearnBoxRecords::locate(int index, int& block, int& offset) const
{
    // The index must be valid: past the end the loop would run out of blocks.
    Q_ASSERT(index >= 0 && index < m_size);
    offset = index;
    block = 0;
    // Blocks can be partly filled, so dividing by the block size would not do. With blocks of 1023
    // and 500 records, index 1023 is offset 0 of the second.
    while (offset >= m_blocks.at(block).size()) {
        offset -= m_blocks.at(block).size();
        ++block;
    }
}
