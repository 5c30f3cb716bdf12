#pragma once

#include <any>
#include <functional>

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
    static constexpr int SliceBytes = 256 * 1024;
    static constexpr int SlicesAhead = 4;
    // Work on the elements of a slice that parsed, done on the thread pool
    // right after its parse; its result comes with the slice.
    using SliceWork = std::function<std::any(const QJsonArray& elements)>;

    explicit KVJsonArraySlices(const QByteArray& json, int sliceBytes = SliceBytes);
    // Waits for the parses still running.
    ~KVJsonArraySlices();
    KVJsonArraySlices(const KVJsonArraySlices&) = delete;
    KVJsonArraySlices& operator=(const KVJsonArraySlices&) = delete;

    // False for a body that is no array with elements, has bytes after it or ends early.
    bool hasSlices() const;
    int elementCount() const;
    int sliceCount() const;
    // Before the first read: each slice gets work done beside its parse,
    // slicesAhead slices ahead of the one read, so that the work of several
    // slices runs side by side while the caller reads an earlier one.
    void setSliceWork(SliceWork work, int slicesAhead);
    // The elements of one slice, the slices read in turn, and the result of
    // its work; false when the slice does not parse.
    bool read(int slice, QJsonArray& elements, std::any* workResult = nullptr);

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
        std::any workResult;
    };

    static Parsed parse(const QByteArray& json, const Slice& slice);
    static Parsed parseAndWork(const QByteArray& json, const Slice& slice, const SliceWork& work);
    void startParses(int from);
    void cut();
    int skipBlanks(int at) const;
    int skipValue(int at) const;
    int skipString(int at) const;

    const QByteArray m_json;
    const int m_sliceBytes;
    SliceWork m_work;
    int m_slicesAhead = SlicesAhead;
    QVector<Slice> m_slices;
    QVector<QFuture<Parsed>> m_parses;
    int m_started = 0;
    int m_elementCount = 0;
};
