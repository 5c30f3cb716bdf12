#pragma once

#include <QString>
#include <QStringView>

// One repair of stray quotes in a tag, as the pattern
// "<[-a-zA-Z0-9_./&:;=\" ]*[=|:|;]" followed by the stray text finds them:
// while the pattern matches, the first stray text from the match loses the
// characters given. Done run by run, each run once: a run is the text from
// a "<" that the pattern's middle takes, and a match stays inside one.
class KVStrayQuoteRepair
{
public:
    KVStrayQuoteRepair(const QString& stray, int removeOffset, int removeLength);

    const QString& stray() const { return m_stray; }
    // Where the run of the "<" at start ends, with the "|" and the stray text
    // that may follow it.
    int runEnd(const QString& html, int start) const;
    // The run, from its "<", repaired into repaired; false where it stays.
    bool repairRun(QStringView run, QString& repaired) const;
    // Whether the tag at start reads as the HTML parser reads attributes,
    // each quoted value closed by its own quote: such a tag holds no stray,
    // and an empty value is a value.
    static bool hasPairedQuotes(const QString& html, int start);

private:
    QString m_stray;
    int m_removeOffset;
    int m_removeLength;
};
