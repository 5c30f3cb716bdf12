#pragma once

#include <QJsonArray>
#include <QMap>
#include <QString>

// The scripts the exchange runs over card texts in a hidden page. Values
// reach them only as JSON literals.
class KVXMLScripts
{
public:
    // Rewrites our media references to the exported file names, puts the
    // formulas' sources (media name to LaTeX) on their images and gives the whole document.
    static QString exportRewrite(const QMap<QString, QString>& fileNames, const QMap<QString, QString>& formulas);
    // Lists the media elements of an exchange text as JSON: tag, src, data, type, width, height, latexformula.
    static QString importMark();
    // One decision per listed element, by position: null keeps it, {"remove": true} drops it,
    // {"src": s} makes it an image of that source. Gives the whole document.
    static QString importRewrite(const QJsonArray& decisions);

private:
    static QString read(qint64 textId);
    static QString withMediaHelpers(const QString& script);
};
