/*
 * Turns a failed import into a log entry, a message box or both. The kind of image error selects
 * the logged sentence and the title and text of the box, while a special file is refused with a
 * box alone. Both ways end in showMessage, which looks up the title by its id but takes the text
 * ready translated, because the callers have already put the path into it.
 */
#include "KVImportReport.h"

#include "KVApplicationName.h"
#include "KVErrorObj.h"
#include "KVFileRefusal.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "texts/editor-input.h"

void KVImportReport::reportImageError(QImageReader::ImageReaderError error, const QString& path)
{
    KVLogger* logger = KVLogger::instance();
    switch (error) {
    case QImageReader::UnknownError:
        logger->logError(QStringLiteral(
            "The file given to QImageReader couldn't be imported by Qt | Unknown Error. Aborting image-import-process."));
        showMessage(nullptr, KVTextId::EditorImageUnknownErrorTitle,
                    KVLanguageText::ui(KVTextId::EditorImageUnknownErrorText).arg(path));
        break;
    case QImageReader::UnsupportedFormatError:
        logger->logError(
            QStringLiteral("The file given to QImageReader is not supported by Qt. Aborting image-import-process."));
        showMessage(nullptr, KVTextId::EditorImageUnsupportedTitle,
                    KVLanguageText::ui(KVTextId::EditorImageUnsupportedText).arg(path));
        break;
    case QImageReader::InvalidDataError:
        logger->logError(
            QStringLiteral("The data given to QImageReader was invalid. Aborting image-import-process."));
        showMessage(nullptr, KVTextId::EditorImageInvalidTitle, KVLanguageText::ui(KVTextId::EditorImageInvalidText).arg(path));
        break;
    // QImageReader's FileNotFoundError and DeviceError end here. The log gets two entries, a
    // general one and one with the path.
    default:
        logger->logError(QStringLiteral("Error while importing image."));
        logger->logError(mediaImportFailureLine(path));
        showMessage(nullptr, KVTextId::EditorImageImportFailedTitle,
                    KVLanguageText::ui(KVTextId::EditorMediaImportFailedText).arg(KVApplicationName)
                        + QStringLiteral("<br/>") + path);
        break;
    }
}

QString KVImportReport::mediaImportFailureLine(const QString& path)
{
    // The path follows the text without a separator; the dialog above puts a line break between
    // the same two parts.
    return KVLanguageText::ui(KVTextId::EditorMediaImportFailedText).arg(KVApplicationName) + path;
}

void KVImportReport::showMessage(QWidget* parent, qint64 titleId, const QString& text)
{
    KVInputDialog::showMessage(parent, KVLanguageText::ui(titleId), text,
                               KVLanguageText::ui(KVTextId::EditorMessageButtonOk), KVErrorObj());
}

bool KVImportReport::refusesSpecialFile(QWidget* parent, const QString& path)
{
    // An empty refusal lets the import go on. Opening a FIFO for reading can block until a writer
    // appears, so callers have to ask here before they create a reader.
    const QString refusal = KVFileRefusal::of(path);
    if (refusal.isEmpty())
        return false;
    showMessage(parent, KVTextId::EditorMediaRefusedTitle, refusal);
    return true;
}
