#pragma once

#include <QImageReader>
#include <QString>

class QWidget;

// Tells the log and the user why a file, a bitmap or a formula graphic could
// not be imported into a card.
class KVImportReport
{
public:
    // By the kind of error the image reader reported.
    static void reportImageError(QImageReader::ImageReaderError error, const QString& path);
    // The line the log gets when a medium could not be loaded or stored.
    static QString mediaImportFailureLine(const QString& path);
    static void showMessage(QWidget* parent, qint64 titleId, const QString& text);
    // True, with the message, when the path names a FIFO or a device:
    // nothing may open it, not even to learn its format.
    static bool refusesSpecialFile(QWidget* parent, const QString& path);
};
