#pragma once

#include <QString>

// Replacements in a text, given in increasing positions of the unchanged text
// and made in one pass at the end: replacing in place moves the whole rest of
// a long text every time.
class KVTextSplice
{
public:
    // The source must stay unchanged until finish.
    explicit KVTextSplice(const QString& source);

    // Position and length in the source. A position before the end of the
    // previous replacement is refused and nothing is replaced: the text from
    // there would be written twice.
    void replace(int position, int length, const QString& replacement);
    // Writes the source with its replacements to target; with none, target stays as it is.
    void finish(QString& target);

private:
    const QString& m_source;
    QString m_result;
    int m_copied = 0;
    bool m_replaced = false;
};
