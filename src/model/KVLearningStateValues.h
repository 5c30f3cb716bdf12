#pragma once

#include <QDateTime>

#include "KVConnection.h"

class KVFilecardLearningMethod;

// A card's learning state under one learn method as its row holds it, without
// the business object around it: a lesson's loader keeps every state of every
// card, and a record costs several times these values. The card key and the
// card's cloud ID are not kept: loaders leave them 0.
struct KVLearningStateValues
{
    QDateTime lastLearned;
    QDateTime lastModified;
    qint64 cloudId = 0;
    int id = 0;
    int box = 1;
    qint8 methodId = 0;
    qint8 status = KVConnection::KVObjectStatusActive;
    bool active = false;
    bool modified = false;

    static KVLearningStateValues of(const KVFilecardLearningMethod& record);
    // Fills a record as a loader does: the modified flag before the time it would stamp.
    void fill(KVFilecardLearningMethod& record) const;
};
