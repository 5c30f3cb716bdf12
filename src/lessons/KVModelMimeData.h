#pragma once

#include <QAbstractItemModel>
#include <QMimeData>
#include <QPointer>

// The drag data of our own models: the payload together with the model it
// came from, so that a drop can tell our own drags from a payload another
// program offers in the same format.
class KVModelMimeData : public QMimeData
{
    Q_OBJECT

public:
    explicit KVModelMimeData(const QAbstractItemModel* sourceModel);
    const QAbstractItemModel* sourceModel() const;
    // The source model of data when it is one of our drags, else null.
    static const QAbstractItemModel* sourceOf(const QMimeData* data);

private:
    QPointer<const QAbstractItemModel> m_sourceModel;
};
