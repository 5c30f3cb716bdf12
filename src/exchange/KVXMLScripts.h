#pragma once

#include <QJsonArray>
#include <QMap>
#include <QString>

// The scripts the exchange runs over card texts in a hidden page. Values
// reach them only as JSON literals.
class KVXMLScripts
{
public:
    // Rewrites our media references to the exported file names and gives the whole document.
    static QString exportRewrite(const QMap<QString, QString>& fileNames);
    // Lists the media elements of an exchange text as JSON: tag, src, data, type, width, height.
    static QString importMark();
    // One decision per listed element, by position: null keeps it, {"remove": true} drops it,
    // {"src": s} makes it an image of that source. Gives the whole document.
    static QString importRewrite(const QJsonArray& decisions);

private:
    static QString read(qint64 textId);
    static QString withMediaHelpers(const QString& script);
};
