#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

#include "KVHtmlProcessor.h"

class KVBusinessLogicObject;
class KVFileCard;
class KVLesson;

// The texts of the cards and options of an exported tree as the file
// carries them: each converted to the server form and back, as the records'
// properties give and take them. The conversions start on all cores in the
// tree's order when the tree is handed over and run while the document is
// written; asking for a text waits only for the batch that holds it. A text
// only the GUI thread can convert is converted there when asked for.
class KVXMLSideForms
{
public:
    explicit KVXMLSideForms(KVBusinessLogicObject* exported);
    ~KVXMLSideForms();
    KVXMLSideForms(const KVXMLSideForms&) = delete;
    KVXMLSideForms& operator=(const KVXMLSideForms&) = delete;

    QString cardSide(const QString& localHtml, bool vocabulary);
    QString optionSide(const QString& localHtml);

private:
    // Texts converted one after the other on one worker thread.
    struct Batch
    {
        QVector<KVHtmlProcessor::LocalSide> sides;
        QVector<QString> forms;
        QVector<bool> made;
        bool started = false;
        QFuture<void> conversion;
    };
    struct Place
    {
        Batch* batch;
        int index;
    };

    void collectLesson(const KVLesson& lesson);
    void collectCard(const KVFileCard& card);
    void collect(const QString& localHtml);
    void startBatch();
    static bool cardSideConverts(const QString& localHtml);
    static bool optionSideConverts(const QString& localHtml);
    QString roundTrip(const QString& localHtml, bool vocabulary, bool converts);

    std::vector<std::unique_ptr<Batch>> m_batches;
    // The written cards are never vocabulary cards: their texts alone are collected.
    QHash<QString, Place> m_places;
};
