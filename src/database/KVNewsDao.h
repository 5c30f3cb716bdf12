#pragma once

#include <QList>
#include <QString>

#include "KVGenericDao.h"

class KVNews;

// The news items of the server, kept for the home view.
class KVNewsDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVNewsDao(QString connectionName, QObject* parent);
    ~KVNewsDao() override;

    // Replaces every stored item; items stored before a failed one stay.
    bool updateAllNewsItems(QList<KVNews>& newsItems);
    // Appends at most five items of the language whose creation time has
    // come, newest first; false when no item of the language is stored.
    bool loadAllNewsItems(QList<KVNews>& newsItems, const QString& languageShort);

    static const int MaximumLoadedItems;

private:
    static bool hasComeAlready(const QDateTime& creation, const QDateTime& now);
};
