#pragma once

#include <QMimeData>
#include <QPointer>

class KVTreeModel;

// The drag data of lesson rows: the "application/lesson" payload together
// with the model it came from, so that a drop can tell our own drags from a
// payload another program offers in the same format.
class KVLessonMimeData : public QMimeData
{
    Q_OBJECT

public:
    explicit KVLessonMimeData(const KVTreeModel* sourceModel);
    const KVTreeModel* sourceModel() const;

private:
    QPointer<const KVTreeModel> m_sourceModel;
};
