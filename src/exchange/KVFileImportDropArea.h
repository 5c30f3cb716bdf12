#pragma once

#include <QLabel>

class QMimeData;

// A label that takes a file dragged onto it and reports the path of a
// readable regular file.
class KVFileImportDropArea : public QLabel
{
    Q_OBJECT

public:
    explicit KVFileImportDropArea(QWidget* parent = nullptr);

public slots:
    void clear();

signals:
    void changed(const QMimeData* mimeData = nullptr);
    void signalFileDropped(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
