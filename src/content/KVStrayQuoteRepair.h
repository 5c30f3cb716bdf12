#pragma once

#include <QString>
#include <QStringView>

// One repair of stray quotes in a tag, as the pattern
// "<[-a-zA-Z0-9_./&:;=\" ]*[=|:|;]" followed by the stray text finds them:
// while the pattern matches, the first stray text from the match loses the
// characters given. Done run by run: a run is the text from a "<" that the
// pattern's middle takes, and a match stays inside one. Only a tag whose
// quotes do not pair up holds a stray, and its repair ends once they do.
class KVStrayQuoteRepair
{
public:
    KVStrayQuoteRepair(const QString& stray, int removeOffset, int removeLength);

    const QString& stray() const { return m_stray; }
    // Where the run of the "<" at start ends, with the "|" and the stray text
    // that may follow it.
    int runEnd(const QString& html, int start) const;
    // The run, from its "<", repaired into repaired; false where it stays.
    // rest: the side after the run, where the tag goes on.
    bool repairRun(QStringView run, QStringView rest, QString& repaired) const;
    // Whether the tag that starts the text of tag and rest reads as the HTML
    // parser reads attributes, each quoted value closed by its own quote:
    // such a tag holds no stray, and an empty value is a value.
    static bool hasPairedQuotes(QStringView tag, QStringView rest);

private:
    // Where the stray text that the pattern's first match gives starts in
    // the run; -1 where the pattern does not match.
    int matchedStray(QStringView run) const;

    // A tag of more strays than this keeps the rest as they stand.
    static constexpr int MaximumRepairs = 16;

    QString m_stray;
    int m_removeOffset;
    int m_removeLength;
};
