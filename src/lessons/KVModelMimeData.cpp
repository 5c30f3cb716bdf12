/*
 * Remembers the model a drag started from through a guarded pointer, which becomes null if that
 * model is deleted before the drop.
 */
#include "KVModelMimeData.h"

KVModelMimeData::KVModelMimeData(const QAbstractItemModel* sourceModel)
    : m_sourceModel(sourceModel)
{
}

const QAbstractItemModel* KVModelMimeData::sourceModel() const
{
    return m_sourceModel.data();
}

const QAbstractItemModel* KVModelMimeData::sourceOf(const QMimeData* data)
{
    const auto* ownData = qobject_cast<const KVModelMimeData*>(data);
    return ownData ? ownData->sourceModel() : nullptr;
}
