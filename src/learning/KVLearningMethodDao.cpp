/*
 * Hands connection name and parent to the base class, adding nothing.
 */
#include "KVLearningMethodDao.h"

KVLearningMethodDao::KVLearningMethodDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVLearningMethodDao::~KVLearningMethodDao() = default;
