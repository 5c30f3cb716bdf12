/*
 * Copies a card's learning state between the record object and a plain struct, in both directions.
 * of() and fill() must name the same fields: one added to only one of them would be lost on the
 * way.
 */
#include "KVLearningStateValues.h"

#include "KVFilecardLearningMethod.h"
#include "KVLearningMethod.h"

KVLearningStateValues KVLearningStateValues::of(const KVFilecardLearningMethod& record)
{
    KVLearningStateValues values;
    values.lastLearned = record.getLastLearned();
    values.lastModified = record.getLastModified();
    values.cloudId = record.getFilecardLearningMethodCloudID();
    values.id = record.getID();
    values.box = record.getCurrentBox();
    // An id from 0 to 2 fits the narrow type with room to spare.
    values.methodId = qint8(record.getLearningMethod().getID());
    values.status = qint8(record.getStatus());
    values.active = record.isActive();
    values.modified = record.isModified();
    return values;
}

void KVLearningStateValues::fill(KVFilecardLearningMethod& record) const
{
    record.setID(id);
    record.setCurrentBox(box);
    record.setLastLearned(lastLearned);
    // An id outside 0 to 2 becomes random here.
    record.setLearningMethod(KVLearningMethod(methodId));
    record.setActive(active);
    record.setFilecardLearningMethodCloudID(cloudId);
    record.setStatus(KVConnection::KVObjectStatus(status));
    record.setModified(modified);
    record.setLastModified(lastModified);
}
