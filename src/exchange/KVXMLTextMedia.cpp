/*
 * Tries the page serialiser first in each operation and falls back to a script run when it
 * declines or setPageOnly() is on. An import takes two calls on one text: listMedia() returns the
 * media elements, and importText() applies a decision to each by position. The listing's result is
 * kept in between, so an import that changes nothing needs no second pass.
 */
#include "KVXMLTextMedia.h"

#include <QJsonDocument>
#include <QVariant>

#include "KVHtmlPageSerialiser.h"
#include "KVHtmlProcessor.h"
#include "KVHtmlScriptRunner.h"
#include "KVXMLScripts.h"

namespace {

// [null, null] and an empty list both count as keeping everything; [null, {"remove": true}] does
// not.
bool keepsEveryElement(const QJsonArray& decisions)
{
    for (const QJsonValue& decision : decisions) {
        if (!decision.isNull())
            return false;
    }
    return true;
}

}

KVXMLTextMedia::KVXMLTextMedia(QObject* parent)
    : QObject(parent)
    , m_pScriptRunner(new KVHtmlScriptRunner(this))
    , m_pageOnly(false)
{
}

bool KVXMLTextMedia::exportText(const QString& html, const QMap<QString, QString>& fileNames,
                                const QMap<QString, QString>& formulas, QString& result)
{
    KVHtmlPageSerialiser::Rules rules{KVHtmlPageSerialiser::Rules::GapsKept, QString(), {}};
    rules.media = KVHtmlPageSerialiser::Rules::MediaToExchangeNames;
    rules.exchangeNames = fileNames;
    rules.exchangeFormulas = formulas;
    if (!m_pageOnly && KVHtmlProcessor::serialiseCardText(html, rules, result))
        return true;
    return runText(html, KVXMLScripts::exportRewrite(fileNames, formulas), result);
}

bool KVXMLTextMedia::listMedia(const QString& html, QJsonArray& elements)
{
    KVHtmlPageSerialiser::Rules rules{KVHtmlPageSerialiser::Rules::GapsKept, QString(), {}};
    rules.media = KVHtmlPageSerialiser::Rules::MediaDecided;
    // Cleared before the attempt, so a text the serialiser declines leaves no older result behind;
    // a null m_listedHtml tells importText() that nothing is remembered.
    m_listedHtml.clear();
    m_listedResult.clear();
    QString serialised;
    if (!m_pageOnly && KVHtmlProcessor::serialiseCardText(html, rules, serialised, &elements)) {
        m_listedHtml = html;
        m_listedResult = serialised;
        return true;
    }
    QString marks;
    if (!runText(html, KVXMLScripts::importMark(), marks))
        return false;
    elements = QJsonDocument::fromJson(marks.toUtf8()).array();
    return true;
}

bool KVXMLTextMedia::importText(const QString& html, const QJsonArray& decisions, QString& result)
{
    // The html comparison ties the kept result to its own text; after another text was listed, the
    // normal pass runs.
    if (!m_pageOnly && !m_listedHtml.isNull() && html == m_listedHtml && keepsEveryElement(decisions)) {
        result = m_listedResult;
        return true;
    }
    KVHtmlPageSerialiser::Rules rules{KVHtmlPageSerialiser::Rules::GapsKept, QString(), {}};
    rules.media = KVHtmlPageSerialiser::Rules::MediaDecided;
    rules.mediaDecisions = decisions;
    if (!m_pageOnly && KVHtmlProcessor::serialiseCardText(html, rules, result))
        return true;
    return runText(html, KVXMLScripts::importRewrite(decisions), result);
}

void KVXMLTextMedia::setPageOnly(bool pageOnly)
{
    m_pageOnly = pageOnly;
}

// An empty text is a result: a side of media elements only, all of them
// dropped, is empty.
bool KVXMLTextMedia::runText(const QString& html, const QString& script, QString& result)
{
    QVariant value;
    if (!m_pScriptRunner->run(html, script, value) || value.type() != QVariant::String)
        return false;
    result = value.toString();
    return true;
}
