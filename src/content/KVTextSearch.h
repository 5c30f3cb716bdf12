#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

// Fixed texts looked for in card HTML. QString::indexOf compares a rolling
// hash at every character for short texts and builds a table at every call
// for longer ones, while the walks over a side look for one text again and
// again: here the search looks for one of the text's characters that card
// HTML holds seldom and compares in place where it stands. Both are defined
// here so that the walks, which call them at every tag, inline them.
class KVTextSearch
{
public:
    // Whether text stands at position.
    static bool standsAt(QStringView html, int position, QLatin1String text)
    {
        if (position < 0 || html.size() - position < text.size())
            return false;
        const QChar* const characters = html.data() + position;
        for (int index = 0; index < text.size(); ++index) {
            if (characters[index] != QLatin1Char(text.data()[index]))
                return false;
        }
        return true;
    }

    // Where text occurs at or after from, found by its character at rareAt; -1 where it does not.
    static int indexOf(QStringView html, QLatin1String text, int rareAt, int from = 0)
    {
        const QChar rare(QLatin1Char(text.data()[rareAt]));
        for (int found = int(html.indexOf(rare, from + rareAt)); found != -1; found = int(html.indexOf(rare, found + 1))) {
            if (standsAt(html, found - rareAt, text))
                return found - rareAt;
        }
        return -1;
    }
};
