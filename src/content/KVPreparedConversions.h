#pragma once

#include <QHash>
#include <QString>

// Card sides converted ahead of time, looked up by the side a conversion
// starts from, its direction and vocabulary flag. Only whole successful
// conversions are kept: a side missing here is converted as ever.
class KVPreparedConversions
{
public:
    enum Direction { ToServerForm, ToLocalForm };

    void insert(Direction direction, bool isVocab, const QString& side, const QString& converted);
    // False when the side was not prepared; converted is then left alone.
    // side and converted may be one text.
    bool find(Direction direction, bool isVocab, const QString& side, QString& converted) const;
    void clear();

private:
    QHash<QString, QString> m_results[2][2];
};
