/*
 * Carries the drag's source model weakly: sourceModel() gives null once that model is destroyed.
 */
#include "KVLessonMimeData.h"

#include "KVTreeModel.h"

KVLessonMimeData::KVLessonMimeData(const KVTreeModel* sourceModel)
    : m_sourceModel(sourceModel)
{
}

const KVTreeModel* KVLessonMimeData::sourceModel() const
{
    return m_sourceModel.data();
}
