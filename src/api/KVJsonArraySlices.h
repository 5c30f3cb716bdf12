#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonArray>
#include <QVector>

// A body that is one JSON array, cut between its elements into slices of
// about SliceBytes, each parsed on its own: a list of a million records never
// stands whole as one parsed document beside the records read from it. Only
// the bytes between the elements are looked at here, the elements themselves
// are checked by the parse of their slice; a body of another shape is to be
// read whole. While the caller reads the records of one slice, the next ones
// are parsed on the thread pool.
class KVJsonArraySlices
{
public:
    static const int SliceBytes = 256 * 1024;
    static const int SlicesAhead = 4;

    explicit KVJsonArraySlices(const QByteArray& json, int sliceBytes = SliceBytes);
    // Waits for the parses still running.
    ~KVJsonArraySlices();
    KVJsonArraySlices(const KVJsonArraySlices&) = delete;
    KVJsonArraySlices& operator=(const KVJsonArraySlices&) = delete;

    // False for a body that is no array with elements, has bytes after it or ends early.
    bool hasSlices() const;
    int elementCount() const;
    int sliceCount() const;
    // The elements of one slice, the slices read in turn; false when the slice does not parse.
    bool read(int slice, QJsonArray& elements);

private:
    struct Slice
    {
        int begin;
        int end;
        int elements;
    };
    struct Parsed
    {
        QJsonArray elements;
        bool ok = false;
    };

    static Parsed parse(const QByteArray& json, const Slice& slice);
    void startParses(int from);
    void cut();
    int skipBlanks(int at) const;
    int skipValue(int at) const;
    int skipString(int at) const;

    const QByteArray m_json;
    const int m_sliceBytes;
    QVector<Slice> m_slices;
    QVector<QFuture<Parsed>> m_parses;
    int m_started = 0;
    int m_elementCount = 0;
};
