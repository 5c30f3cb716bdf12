/*
 * Runs a file through a fixed chain of checks, tag removal, storing and insertion, where the first
 * step that fails decides the outcome. run drives the chain, so storeAndInsert can rely on a kind
 * and a size that passed the checks. The editor makes the medium and its text object; the code
 * here adds the messages, the log lines and the deletion of the temporary copy.
 */
#include "KVMediaFileImport.h"

#include <QFile>
#include <QFileInfo>

#include "KVImportReport.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMediaService.h"
#include "KVTextEdit.h"
#include "KVTextObject.h"
#include "texts/editor-input.h"
#include "texts/media.h"

KVMediaFileImport::KVMediaFileImport(KVTextEdit* editor, const KVMediaService& service)
    : m_pEditor(editor)
    , m_service(service)
{
}

KVMediaFileImport::Outcome KVMediaFileImport::run(QString path)
{
    if (KVImportReport::refusesSpecialFile(m_pEditor, path))
        return Refused;
    bool supported = false;
    KVConnection::KVMediaType kind = KVConnection::KVMediaTypeInvalid;
    // The kind follows from the suffix in lower case, so "Song.MP3" is looked up as "mp3".
    m_service.checkIfMimetypeIsSupported(supported, kind, QFileInfo(path).suffix().toLower());
    if (refusesKind(supported, kind))
        return Refused;
    if (isTooLarge(path))
        return NotInserted;
    // removeID3Tags may point path at a tag-free copy; the chosen path is kept to tell the two
    // apart below.
    const QString chosen = path;
    switch (m_service.removeID3Tags(path, m_pEditor)) {
    case KVMediaService::TagRemoval::Damaged:
        KVImportReport::showMessage(m_pEditor, KVTextId::MediaImportFailedTitle,
                                    KVLanguageText::ui(KVTextId::MediaTagsDamaged).arg(QFileInfo(path).fileName()));
        return Refused;
    case KVMediaService::TagRemoval::Cancelled: return Refused;
    case KVMediaService::TagRemoval::Removed:
    case KVMediaService::TagRemoval::Untouched: break;
    }
    const Outcome outcome = storeAndInsert(path, kind);
    // An unchanged path is the user's own file and must stay. A copy goes after storing, whether
    // or not its object was inserted.
    if (path != chosen)
        removeTagFreeCopy(path);
    return outcome;
}

// A supported file can still be refused: e-books and videos get a message of their own.
bool KVMediaFileImport::refusesKind(bool supported, KVConnection::KVMediaType kind) const
{
    if (!supported) {
        showMessage(m_pEditor, KVTextId::EditorUnsupportedFileTitle, KVTextId::EditorUnsupportedFileText);
        return true;
    }
    if (kind == KVConnection::KVMediaTypeEpub || kind == KVConnection::KVMediaTypeVideo) {
        showMessage(m_pEditor, KVTextId::EditorMediaRefusedTitle,
                    kind == KVConnection::KVMediaTypeEpub ? KVTextId::EditorEbookRefusedText
                                                           : KVTextId::EditorVideoRefusedText);
        return true;
    }
    return false;
}

bool KVMediaFileImport::isTooLarge(const QString& path) const
{
    bool playable = false;
    bool tooLarge = false;
    QString error;
    m_service.testMediafile(path, playable, error, tooLarge);
    // Whether the file is playable does not count here; a size within the limit lets it through.
    if (tooLarge)
        showMessage(nullptr, KVTextId::EditorFileTooLargeTitle, KVTextId::EditorFileTooLargeText);
    return tooLarge;
}

KVMediaFileImport::Outcome KVMediaFileImport::storeAndInsert(const QString& path, KVConnection::KVMediaType kind)
{
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    KVMedia* media = m_pEditor->loadMedia(path, error, kind);
    KVTextObject* object = media ? m_pEditor->createTextObject(media, media->getMediaSize()) : nullptr;
    if (!object) {
        KVLogger::instance()->logError(KVImportReport::mediaImportFailureLine(path));
        return NotInserted;
    }
    m_pEditor->connectTextObject(object);
    if (m_pEditor->isPlaceHolderActive())
        m_pEditor->setPlaceHolderActive(false);
    m_pEditor->insertKVTextObject(object);
    return Inserted;
}

void KVMediaFileImport::removeTagFreeCopy(const QString& copyPath) const
{
    if (!m_service.removeTagFreeCopy(copyPath))
        KVLogger::instance()->logError(
            QStringLiteral("KVTextEdit::insertFromMimeData: Could not delete Temporary MP3-Media-File!"));
}

void KVMediaFileImport::showMessage(QWidget* parent, qint64 titleId, qint64 textId) const
{
    KVImportReport::showMessage(parent, titleId, KVLanguageText::ui(textId));
}
