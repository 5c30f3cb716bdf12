/*
 * Scans the array once in the constructor to find where its elements end, and later parses the
 * byte ranges found as small arrays on the thread pool. read hands the slices out in ascending
 * order: it starts a window of parses from the asked slice on, waits for that slice and then lets
 * go of its result. m_started is the first slice with no parse started yet. The pool tasks are
 * static functions that work on arguments of their own, so the members need no lock.
 */
#include "KVJsonArraySlices.h"

#include <cstring>
#include <utility>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Deeper than the JSON parser goes: its own error is the one to give.
const int DeepestNesting = 1024;

bool isBlank(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

} // namespace

KVJsonArraySlices::KVJsonArraySlices(const QByteArray& json, int sliceBytes)
    : m_json(json)
    , m_sliceBytes(sliceBytes)
{
    // The scan comes first: m_parses needs one place for each slice, and a body that could not be
    // cut leaves both lists empty.
    cut();
    m_parses.resize(m_slices.size());
}

KVJsonArraySlices::~KVJsonArraySlices()
{
    // Places never started or already read hold an empty future, for which the wait returns at
    // once.
    for (QFuture<Parsed>& parse : m_parses)
        parse.waitForFinished();
}

bool KVJsonArraySlices::hasSlices() const
{
    return !m_slices.isEmpty();
}

int KVJsonArraySlices::elementCount() const
{
    return m_elementCount;
}

int KVJsonArraySlices::sliceCount() const
{
    return m_slices.size();
}

void KVJsonArraySlices::setSliceWork(SliceWork work, int slicesAhead)
{
    m_work = std::move(work);
    // At least one: with zero, startParses would not start the very slice that read is about to
    // wait for.
    m_slicesAhead = qMax(1, slicesAhead);
}

// Each slice can be read once, since its future is replaced by an empty one. That frees the parsed
// elements as soon as the caller is done with its own copy.
bool KVJsonArraySlices::read(int slice, QJsonArray& elements, std::any* workResult)
{
    startParses(slice);
    Parsed parsed = m_parses.at(slice).result();
    m_parses[slice] = QFuture<Parsed>();
    if (parsed.ok)
        elements = parsed.elements;
    // Handed over after a failed parse too; it is then an empty std::any, as it is when no work
    // was set.
    if (workResult)
        *workResult = std::move(parsed.workResult);
    return parsed.ok;
}

void KVJsonArraySlices::startParses(int from)
{
    // With 10 slices and a window of 4, read(0) starts slices 0 to 3 and read(1) adds only slice
    // 4, because m_started is already 4.
    const int end = qMin(from + m_slicesAhead, m_slices.size());
    for (; m_started < end; ++m_started) {
        m_parses[m_started] = m_work ? QtConcurrent::run(&KVJsonArraySlices::parseAndWork, m_json,
                                                         m_slices.at(m_started), m_work)
                                     : QtConcurrent::run(&KVJsonArraySlices::parse, m_json, m_slices.at(m_started));
    }
}

KVJsonArraySlices::Parsed KVJsonArraySlices::parseAndWork(const QByteArray& json, const Slice& slice,
                                                          const SliceWork& work)
{
    Parsed parsed = parse(json, slice);
    if (parsed.ok)
        parsed.workResult = work(parsed.elements);
    return parsed;
}

// The slice's bytes between brackets of their own; a slice that holds more
// or fewer elements than were counted is no slice of a sound array.
KVJsonArraySlices::Parsed KVJsonArraySlices::parse(const QByteArray& json, const Slice& slice)
{
    QByteArray text;
    text.reserve(slice.end - slice.begin + 2);
    text.append('[');
    text.append(json.constData() + slice.begin, slice.end - slice.begin);
    text.append(']');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    Parsed parsed;
    parsed.elements = document.array();
    parsed.ok = error.error == QJsonParseError::NoError && parsed.elements.size() == slice.elements;
    return parsed;
}

void KVJsonArraySlices::cut()
{
    // Slices are collected in a local list and taken over only at the closing bracket, so each
    // early return leaves the object without slices. With [1,22,3] and 2 slice bytes, the comma at
    // 5 is 4 bytes past the begin at 1 and closes {1, 5, 2 elements}; the rest becomes {6, 7, 1
    // element}.
    const int size = m_json.size();
    int at = skipBlanks(0);
    if (at == size || m_json.at(at) != '[')
        return;
    Slice slice{at + 1, at + 1, 0};
    QVector<Slice> slices;
    at = skipBlanks(at + 1);
    int elements = 0;
    while (at < size) {
        const int end = skipValue(at);
        // Covers both -1 and an element of no length, as in [1,,2] or [1,].
        if (end <= at)
            return;
        ++slice.elements;
        ++elements;
        at = skipBlanks(end);
        if (at == size || (m_json.at(at) != ',' && m_json.at(at) != ']'))
            return;
        if (m_json.at(at) == ']') {
            if (skipBlanks(at + 1) != size)
                return;
            slice.end = at;
            slices.append(slice);
            m_slices = slices;
            m_elementCount = elements;
            return;
        }
        if (at - slice.begin >= m_sliceBytes) {
            slice.end = at;
            slices.append(slice);
            slice = Slice{at + 1, at + 1, 0};
        }
        at = skipBlanks(at + 1);
    }
}

int KVJsonArraySlices::skipBlanks(int at) const
{
    const int size = m_json.size();
    while (at < size && isBlank(m_json.at(at)))
        ++at;
    return at;
}

// Past one element: a string, an object or array with its closing bracket,
// or a word or number up to the next separator. -1 when it does not end.
int KVJsonArraySlices::skipValue(int at) const
{
    const char* data = m_json.constData();
    const int size = m_json.size();
    QVarLengthArray<char, 64> closers;
    while (at < size) {
        const char byte = data[at];
        if (byte == '"') {
            at = skipString(at);
            if (at < 0)
                return -1;
        } else if (byte == '{' || byte == '[') {
            if (closers.size() == DeepestNesting)
                return -1;
            closers.append(byte == '{' ? '}' : ']');
            ++at;
            continue;
        } else if (byte == '}' || byte == ']') {
            // A closing bracket with nothing open belongs to the array around the element, so it
            // ends a number or word such as the 3 in [1,3].
            if (closers.isEmpty())
                return at;
            if (closers.last() != byte)
                return -1;
            closers.removeLast();
            ++at;
        } else if (closers.isEmpty() && (byte == ',' || isBlank(byte))) {
            return at;
        } else {
            ++at;
            continue;
        }
        // Reached after a string or a closing bracket only; with nothing left open, the element is
        // complete.
        if (closers.isEmpty())
            return at;
    }
    return closers.isEmpty() ? at : -1;
}

// Past the closing quote of the string that starts at at; a quote after an
// odd run of backslashes is part of the string. -1 when it does not end.
int KVJsonArraySlices::skipString(int at) const
{
    const char* data = m_json.constData();
    const int size = m_json.size();
    int from = at + 1;
    while (from < size) {
        const auto* found = static_cast<const char*>(std::memchr(data + from, '"', size_t(size - from)));
        if (!found)
            return -1;
        const int quote = int(found - data);
        int backslashes = 0;
        // Stops short of the opening quote at at. Two backslashes before a quote are one escaped
        // backslash, so the quote closes the string; with one or three the quote itself is
        // escaped.
        while (quote - backslashes - 1 > at && data[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return quote + 1;
        from = quote + 1;
    }
    return -1;
}
