#pragma once

#include <QJsonArray>
#include <QMap>
#include <QObject>
#include <QString>

class KVHtmlScriptRunner;

// Rewrites the media references of card texts for the exchange file. A text
// the page serialiser knows is rewritten in its one pass; any other text
// goes through the exchange scripts in a hidden page, with the same result.
class KVXMLTextMedia : public QObject
{
    Q_OBJECT

public:
    explicit KVXMLTextMedia(QObject* parent = nullptr);

    // Our media references to the exported files' names (media name to file
    // name); formula images with their LaTeX source (media name to source).
    bool exportText(const QString& html, const QMap<QString, QString>& fileNames,
                    const QMap<QString, QString>& formulas, QString& result);
    // The media elements of an exchange text: tag, src, data, type, width, height, latexformula.
    bool listMedia(const QString& html, QJsonArray& elements);
    // One decision per listed element, by position (null, {"remove": true}, {"src": s}).
    bool importText(const QString& html, const QJsonArray& decisions, QString& result);

    // Every text through the page, for a comparison of the two ways.
    void setPageOnly(bool pageOnly);

private:
    bool runText(const QString& html, const QString& script, QString& result);

    KVHtmlScriptRunner* m_pScriptRunner;
    bool m_pageOnly;
    // The last text the serialiser listed and its pass's result, which is the
    // import's result when every element stays as it is.
    QString m_listedHtml;
    QString m_listedResult;
};
