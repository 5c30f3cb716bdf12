#pragma once

#include <QHash>
#include <QString>
#include <QVector>

#include "KVHtmlProcessor.h"

class KVBusinessLogicObject;
class KVFileCard;
class KVLesson;

// The texts of the cards and options of an exported tree as their wrappers
// hold them: each converted to the server form and back, as the records'
// properties give and take them. Made ahead on all cores for the whole
// tree; a text only the GUI thread can convert is converted there when
// asked for. Built from nothing, every text is converted when asked for.
class KVXMLSideForms
{
public:
    KVXMLSideForms() = default;
    explicit KVXMLSideForms(KVBusinessLogicObject* exported);

    QString cardSide(const QString& localHtml, bool vocabulary) const;
    QString optionSide(const QString& localHtml) const;

private:
    void collectLesson(const KVLesson& lesson);
    void collectCard(const KVFileCard& card);
    static bool cardSideConverts(const QString& localHtml);
    static bool optionSideConverts(const QString& localHtml);
    QString roundTrip(const QString& localHtml, bool vocabulary, bool converts) const;

    QVector<KVHtmlProcessor::LocalSide> m_collected;
    // By vocabulary flag: the local form a side comes back in.
    QHash<QString, QString> m_forms[2];
};
