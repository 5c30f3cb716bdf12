#pragma once

#include <QString>

#include "KVGenericDao.h"

// The learn methods are fixed in the program; this object stores nothing yet
// and exists so that every table family has its data access object.
class KVLearningMethodDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVLearningMethodDao(QString connectionName, QObject* parent);
    ~KVLearningMethodDao() override;
};
