#pragma once

#include <algorithm>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>
#include <QVector>

#include "KVSqlCipherKey.h"

// Where the pages of an encrypted database file go, as an analyser of the
// plain file format would count them: each page decrypted with the file's key
// and every table and index tree walked from its root. The cipher of this
// SQLCipher build has no page-statistics table, hence the walk.
namespace KVBenchPageCensus {

struct Tree
{
    QString name;
    int interiorPages = 0;
    int leafPages = 0;
    int overflowPages = 0;
    qint64 cells = 0;
    // The records' own bytes, spilled parts included.
    qint64 payload = 0;
    // Bytes of the pages that hold no cell: free space, fragments and the
    // rest of the last overflow page of a record.
    qint64 unused = 0;

    int pages() const { return interiorPages + leafPages + overflowPages; }
};

struct Census
{
    int pageSize = 0;
    // The cipher's bytes at the end of every page: its IV and its HMAC.
    int reserve = 0;
    int filePages = 0;
    int freePages = 0;
    QVector<Tree> trees;
};

class Reader
{
public:
    Reader(const QString& path, const QString& passphrase)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        m_file = file.readAll();
        if (m_file.size() < KVSqlCipherKey::SaltLength)
            return;
        m_key = KVSqlCipherKey::derive(passphrase.toLatin1(), m_file.left(KVSqlCipherKey::SaltLength),
                                       KVSqlCipherKey::Rounds, KVSqlCipherKey::KeyLength);
        // The page size and the reserve stand in the first page's header, which
        // lies behind the salt in the page's encrypted part: try the sizes.
        for (int size = 512; size <= 65536; size *= 2) {
            m_pageSize = size;
            m_reserve = 48;
            const QByteArray first = page(1);
            const int stored = be16(first, 16) == 1 ? 65536 : be16(first, 16);
            if (first.startsWith("SQLite format 3") && stored == size) {
                m_reserve = quint8(first.at(20));
                return;
            }
        }
        m_pageSize = 0;
    }
    ~Reader() { OPENSSL_cleanse(m_key.data(), size_t(m_key.size())); }

    bool isValid() const { return m_pageSize > 0; }
    int pageSize() const { return m_pageSize; }
    int reserve() const { return m_reserve; }
    int usable() const { return m_pageSize - m_reserve; }
    int pages() const { return isValid() ? int(m_file.size() / m_pageSize) : 0; }

    // The plain page; the first 16 bytes of page 1 read as the format's header.
    QByteArray page(int number) const
    {
        const qint64 start = qint64(number - 1) * m_pageSize;
        if (number < 1 || start + m_pageSize > m_file.size())
            return QByteArray();
        const int skip = number == 1 ? KVSqlCipherKey::SaltLength : 0;
        const auto* in = reinterpret_cast<const unsigned char*>(m_file.constData() + start);
        QByteArray plain(m_pageSize, '\0');
        auto* out = reinterpret_cast<unsigned char*>(plain.data());
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int length = 0;
        EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(m_key.constData()),
                           in + usable());
        EVP_CIPHER_CTX_set_padding(context, 0);
        EVP_DecryptUpdate(context, out + skip, &length, in + skip, usable() - skip);
        EVP_CIPHER_CTX_free(context);
        if (number == 1)
            plain.replace(0, 16, QByteArray("SQLite format 3\0", 16));
        return plain;
    }

    static int be16(const QByteArray& bytes, int at)
    {
        return (quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1));
    }
    static quint32 be32(const QByteArray& bytes, int at)
    {
        return (quint32(be16(bytes, at)) << 16) | quint32(be16(bytes, at + 2));
    }

private:
    QByteArray m_file;
    QByteArray m_key;
    int m_pageSize = 0;
    int m_reserve = 0;
};

// A varint of the format at *at, which moves past it.
inline qint64 varint(const QByteArray& bytes, int& at)
{
    qint64 value = 0;
    for (int byte = 0; byte < 9 && at < bytes.size(); ++byte) {
        const quint8 next = quint8(bytes.at(at++));
        if (byte == 8)
            return (value << 8) | next;
        value = (value << 7) | (next & 0x7f);
        if (!(next & 0x80))
            break;
    }
    return value;
}

// The bytes of a record's payload kept on its b-tree page.
inline qint64 localPayload(qint64 payload, int usable, bool tableLeaf)
{
    const qint64 most = tableLeaf ? usable - 35 : (usable - 12) * 64 / 255 - 23;
    if (payload <= most)
        return payload;
    const qint64 least = (usable - 12) * 32 / 255 - 23;
    const qint64 kept = least + (payload - least) % (usable - 4);
    return kept <= most ? kept : least;
}

class Walker
{
public:
    Walker(const Reader& reader, Tree& tree)
        : m_reader(reader)
        , m_tree(tree)
    {
    }

    void walk(int root)
    {
        std::vector<int> pending{root};
        while (!pending.empty()) {
            const int number = pending.back();
            pending.pop_back();
            treePage(number, pending);
        }
    }

private:
    void treePage(int number, std::vector<int>& pending)
    {
        const QByteArray page = m_reader.page(number);
        if (page.isEmpty())
            return;
        const int header = number == 1 ? 100 : 0;
        const int type = quint8(page.at(header));
        const bool interior = type == 2 || type == 5;
        const int cells = Reader::be16(page, header + 3);
        const int cellPointers = header + (interior ? 12 : 8);
        qint64 used = cellPointers + 2 * cells;
        (interior ? m_tree.interiorPages : m_tree.leafPages) += 1;
        if (interior)
            pending.push_back(int(Reader::be32(page, header + 8)));
        for (int cell = 0; cell < cells; ++cell) {
            int at = Reader::be16(page, cellPointers + 2 * cell);
            const int start = at;
            if (interior) {
                pending.push_back(int(Reader::be32(page, at)));
                at += 4;
            }
            if (type == 5) {
                varint(page, at);
                used += at - start;
                continue;
            }
            const qint64 payload = varint(page, at);
            if (type == 13)
                varint(page, at);
            const qint64 local = localPayload(payload, m_reader.usable(), type == 13);
            at += int(local);
            if (local < payload)
                overflow(int(Reader::be32(page, at)), payload - local);
            used += at - start + (local < payload ? 4 : 0);
            ++m_tree.cells;
            m_tree.payload += payload;
        }
        m_tree.unused += m_reader.usable() - used;
    }

    void overflow(int first, qint64 bytes)
    {
        const int perPage = m_reader.usable() - 4;
        for (int number = first; number != 0 && bytes > 0; bytes -= perPage) {
            ++m_tree.overflowPages;
            if (bytes < perPage)
                m_tree.unused += perPage - bytes;
            number = int(Reader::be32(m_reader.page(number), 0));
        }
    }

    const Reader& m_reader;
    Tree& m_tree;
};

inline int freePages(const Reader& reader)
{
    return int(Reader::be32(reader.page(1), 36));
}

// The census of the file at path; its journal must have been checkpointed.
inline Census take(sqlite3* connection, const QString& path, const QString& passphrase)
{
    Census census;
    const Reader reader(path, passphrase);
    if (!reader.isValid())
        return census;
    census.pageSize = reader.pageSize();
    census.reserve = reader.reserve();
    census.filePages = reader.pages();
    census.freePages = freePages(reader);
    Tree schema;
    schema.name = QStringLiteral("sqlite_master");
    Walker(reader, schema).walk(1);
    census.trees.append(schema);
    sqlite3_stmt* roots = nullptr;
    sqlite3_prepare_v2(connection, "SELECT name, rootpage FROM sqlite_master WHERE rootpage > 0 ORDER BY tbl_name, type DESC, name",
                       -1, &roots, nullptr);
    while (sqlite3_step(roots) == SQLITE_ROW) {
        Tree tree;
        tree.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(roots, 0)));
        Walker(reader, tree).walk(sqlite3_column_int(roots, 1));
        census.trees.append(tree);
    }
    sqlite3_finalize(roots);
    return census;
}

} // namespace KVBenchPageCensus
