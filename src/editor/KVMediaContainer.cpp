/*
 * Keeps the media of one card in a map by name and writes the card and its media to the database.
 * A card has to be set first, as loading and storing fail without one. A new medium goes through
 * storeMedia at once, while a change to a held medium is only marked and written by
 * storeChangedMedia. The methods that take new HTML put it into the card, rebuild the gap items of
 * a cloze card and end in saveCurrentFilecardChanges, which handles the media and the card
 * together.
 */
#include "KVMediaContainer.h"

#include <stdexcept>

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include "KVAnswerInputItem.h"
#include "KVClozeGapReader.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorObj.h"
#include "KVFileCard.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMediaService.h"
#include "KVMultipleChoiceOption.h"
#include "texts/media.h"

// In milliseconds, so 100 seconds; setMediaCopyWaitMs replaces it for a single container.
const int KVMediaContainer::MediaCopyWaitMs = 100000;

KVMediaContainer::KVMediaContainer(QObject* parent)
    : QObject(parent)
    , m_pMediaService(new KVMediaService(KVMediaService::StoringModeEncrypt))
    , m_mediaCopyWaitMs(MediaCopyWaitMs)
{
}

KVMediaContainer::~KVMediaContainer()
{
    // Whatever is still in the map belongs to the container. Media handed out by takeChangedMedia
    // are no longer in it and survive.
    qDeleteAll(m_mediaMap);
    delete m_pMediaService;
}

void KVMediaContainer::setCurrentFileCard(KVFileCard* card)
{
    // Loads straight into the shared map. Passing null only drops the card: the map keeps its
    // media until clearMedia.
    m_pCurrentCard = card;
    if (card)
        KVDAOService::getDatabase()->loadAllMediaForFilecard(m_mediaMap, *card);
}

KVFileCard* KVMediaContainer::getCurrentFileCard() const
{
    return m_pCurrentCard.data();
}

bool KVMediaContainer::hasFileCardSet() const
{
    return !m_pCurrentCard.isNull();
}

QMap<QString, KVMedia*>& KVMediaContainer::getMediaMap()
{
    return m_mediaMap;
}

KVMediaService* KVMediaContainer::getMediaServiceRef() const
{
    return m_pMediaService;
}

void KVMediaContainer::setReadOnlyMode(bool on)
{
    m_readOnlyMode = on;
}

void KVMediaContainer::setMediaCopyWaitMs(int waitMs)
{
    m_mediaCopyWaitMs = waitMs;
}

// Searches from near to far: the map, this card's rows by name, rows by name without regard to the
// card, and at last a row by its id. The container keeps ownership of what it returns.
KVMedia* KVMediaContainer::loadMedia(const QString& name)
{
    if (!hasFileCardSet() || name.isEmpty())
        return nullptr;
    if (m_mediaMap.contains(name))
        return m_mediaMap.value(name);
    KVDatabase* database = KVDAOService::getDatabase();
    const int cardId = m_pCurrentCard->getID();
    auto* media = new KVMedia;
    if (database->loadMediaByMediaNameAndFilecard(*media, name, cardId)) {
        m_mediaMap.insert(media->getMediaName(), media);
        return media;
    }
    if (database->loadMediaByMediaName(*media, name, false)) {
        // The row was found without the card's id and may belong to another card. Its id is
        // dropped before storeMedia files the medium under the current card and puts it into the
        // map.
        media->setID(0);
        if (storeMedia(media, QString()))
            return media;
        // A failed storeMedia has not reached holdMedium, so the map has no pointer to this
        // medium.
        media->deleteLater();
        return nullptr;
    }
    // Only a name that is a decimal number as a whole is tried as an id: 42 is, 42.png is not. The
    // medium is then held under its own name.
    bool isNumber = false;
    const int mediaId = name.toInt(&isNumber, 10);
    if (isNumber && database->loadMediaByID(*media, mediaId, cardId)) {
        m_mediaMap.insert(media->getMediaName(), media);
        return media;
    }
    media->deleteLater();
    return nullptr;
}

// Works in the order file, row, publication, so that a failure can be undone: without a row the
// copied file is discarded again. On false the container has not taken over a new medium, and the
// caller still has to release it.
bool KVMediaContainer::storeMedia(KVMedia* media, const QString& sourcePath)
{
    // Reset before the first return, so the answer of lastStoreToldAFullDisk concerns the latest
    // call only.
    m_lastStoreToldAFullDisk = false;
    if (!hasFileCardSet())
        return false;
    media->setFKFilecard(m_pCurrentCard->getID());
    media->setModified(true);
    const KVConnection::KVMediaType type = media->getType();
    // Only audio and video are copied as files; for other types sourcePath is ignored.
    const bool copied = type == KVConnection::KVMediaTypeAudio || type == KVConnection::KVMediaTypeVideo;
    if (copied && !copyIntoMediaStore(media, sourcePath))
        return false;
    if (!KVDAOService::getDatabase()->storeMedia(*media, true)) {
        KVLogger::instance()->logError(QStringLiteral("StoreMedia failed"));
        if (copied)
            m_pMediaService->discardStoredFile(media->getMediaName());
        return false;
    }
    // The row is up to date now; a mark left here would make the next save write it again.
    m_changedInEditor.remove(media);
    if (copied)
        m_pMediaService->publishStoredFile(media->getMediaName());
    holdMedium(media);
    return true;
}

void KVMediaContainer::holdMedium(KVMedia* media)
{
    // A different medium under the same name is replaced. Its mark goes first, as the set would
    // otherwise keep a pointer to a deleted object; storing the same object again releases
    // nothing.
    KVMedia* previous = m_mediaMap.value(media->getMediaName());
    m_mediaMap.insert(media->getMediaName(), media);
    if (previous && previous != media) {
        m_changedInEditor.remove(previous);
        previous->deleteLater();
    }
}

// Hands the marked media over to the caller: they leave the map and the set, so clearMedia no
// longer deletes them. holdChangedMedia takes them back.
QList<KVMedia*> KVMediaContainer::takeChangedMedia()
{
    QList<KVMedia*> taken;
    for (auto medium = m_mediaMap.begin(); medium != m_mediaMap.end();) {
        // remove tests and clears the mark in one step. erase returns the next entry, so the
        // iterator advances by itself only in the other branch.
        if (m_changedInEditor.remove(medium.value())) {
            taken.append(medium.value());
            medium = m_mediaMap.erase(medium);
        } else {
            ++medium;
        }
    }
    return taken;
}

void KVMediaContainer::holdChangedMedia(const QList<KVMedia*>& media)
{
    for (KVMedia* medium : media) {
        holdMedium(medium);
        // Marked again so that the next storeChangedMedia writes them, under the id of the card
        // set by then.
        m_changedInEditor.insert(medium);
    }
}

bool KVMediaContainer::copyIntoMediaStore(KVMedia* media, const QString& sourcePath)
{
    // The service holds the files of a running copy: it must not be rebound.
    if (m_pMediaService->isCopyRunning()) {
        KVLogger::instance()->logError(
            QStringLiteral("Mediacontainer can not import media (%1): another copy still runs").arg(media->getMediaName()));
        showImportFailure(KVLanguageText::ui(KVTextId::MediaCopyIncomplete));
        return false;
    }
    try {
        // Throws when the copy cannot be prepared; the text of the exception goes to the log and
        // to the user.
        m_pMediaService->setFilenamesAndInitialize(sourcePath, media->getMediaName(),
                                                   KVMediaService::DirectoryModeMediaFolder);
    } catch (const std::runtime_error& error) {
        const QString text = QString::fromStdString(error.what());
        KVLogger::instance()->logError(QStringLiteral("Mediacontainer can not import media (%1)").arg(text));
        showImportFailure(text);
        return false;
    }
    // The wait runs a nested event loop, so other events are handled meanwhile and one of them may
    // ask for another import. The check for a running copy above turns that one away.
    const bool ended = startAndWaitForSignal([this] { m_pMediaService->processSaving(); }, m_pMediaService,
                                             SIGNAL(signalFilesaved()), m_mediaCopyWaitMs);
    // The end signal only tells that the copy is over; whether it worked has to be asked
    // separately.
    if (ended && m_pMediaService->lastCopySucceeded())
        return true;
    // A copy that outlasts the wait must not leave a file without its row.
    if (!ended)
        m_pMediaService->abandonCopy();
    KVLogger::instance()->logError(QStringLiteral("Mediacontainer can not import media (%1): the copy %2")
                                       .arg(media->getMediaName(), ended ? QStringLiteral("failed")
                                                                         : QStringLiteral("did not end in time")));
    const QString otherwise = KVLanguageText::ui(KVTextId::MediaCopyIncomplete);
    // Asked only of a copy that ended, because an abandoned one has no result to report.
    m_lastStoreToldAFullDisk = ended && m_pMediaService->lastCopyRanOutOfSpace();
    showImportFailure(ended ? m_pMediaService->lastCopyFailureOr(otherwise) : otherwise);
    return false;
}

bool KVMediaContainer::lastStoreToldAFullDisk() const
{
    return m_lastStoreToldAFullDisk;
}

void KVMediaContainer::showImportFailure(const QString& text)
{
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::MediaImportFailedTitle), text,
                               KVLanguageText::ui(KVTextId::MediaImportFailedButton), KVErrorObj());
}

bool KVMediaContainer::replaceMedia(const QString& oldName, const QString& newName)
{
    if (!hasFileCardSet() || oldName.isEmpty() || newName.isEmpty() || !m_mediaMap.contains(oldName))
        return false;
    // Moves the medium to another key only; the name stored in the medium itself is not changed
    // here.
    m_mediaMap.insert(newName, m_mediaMap.take(oldName));
    return true;
}

void KVMediaContainer::markChangedInEditor(KVMedia* media)
{
    media->setModified(true);
    m_changedInEditor.insert(media);
}

// A failure does not stop the loop: the other media are still handled and the result is false at
// the end. A medium that could not be stored keeps its mark and is tried again at the next save.
bool KVMediaContainer::storeChangedMedia()
{
    if (!hasFileCardSet())
        return false;
    KVDatabase* database = KVDAOService::getDatabase();
    const QString texts = currentCardTexts();
    bool result = true;
    for (KVMedia* media : qAsConst(m_mediaMap)) {
        // Editors count only what they show: a medium that a text of the
        // card still names stays, whatever its count or mark says.
        const bool unreferenced = isUnreferencedMediumOfCard(*media, texts);
        // The changed mark also holds what waits for the next sync: storing
        // every such medium again at each save would only cost time.
        if (m_changedInEditor.contains(media)) {
            // A medium set to removed comes back to life if a text still names it, for example
            // after its picture was pasted into another field of the card.
            if (!unreferenced && media->getStatus() == KVConnection::KVObjectStatusRemoved)
                media->setStatus(KVConnection::KVObjectStatusActive);
            // Set after the reference check, which counts a medium with another card's id as
            // referenced. One that has just come over is therefore kept in this save even with a
            // count of 0.
            media->setFKFilecard(m_pCurrentCard->getID());
            media->setModified(true);
            if (database->storeMedia(*media, true))
                m_changedInEditor.remove(media);
            else
                result = false;
        }
        // Both conditions are needed: a medium with a count of 0 that the answer still names
        // stays. The call stands left of the && so that it runs even after an earlier failure.
        if (media->refcount() == 0 && unreferenced)
            result = database->deleteMedia(media->getID(), true) && result;
    }
    return result;
}

QString KVMediaContainer::currentCardTexts() const
{
    QStringList texts{m_pCurrentCard->getQuestion(), m_pCurrentCard->getAnswer(), m_pCurrentCard->getCrib()};
    for (const KVMultipleChoiceOption* option : m_pCurrentCard->getOptions_const()) {
        texts.append(option->getAnswer());
        texts.append(option->getExplanation());
    }
    // The line break keeps a name from matching across two texts: a question ending in pic and an
    // answer starting with 1.png do not give pic1.png.
    return texts.join(QLatin1Char('\n'));
}

bool KVMediaContainer::isUnreferencedMediumOfCard(const KVMedia& media, const QString& texts) const
{
    if (media.getFKFilecard() != m_pCurrentCard->getID())
        return false;
    const QString name = media.getMediaName();
    // The pictures and sounds of a vocabulary card are found by these prefixes, as in
    // findVocabMedia, and need not be named in a text.
    if (m_pCurrentCard->getFilecardType() == KVConnection::FilecardTypeVocabulary
        && (name.startsWith(QLatin1String("question_")) || name.startsWith(QLatin1String("answer_"))))
        return false;
    // A plain substring search that errs on the side of keeping: 1.png also counts as named where
    // the text has only 11.png.
    return !texts.contains(name);
}

bool KVMediaContainer::saveCurrentFilecardChanges()
{
    if (!hasFileCardSet())
        return false;
    // Read-only mode does not prevent saving; it only leaves the card without the modified mark.
    if (!m_readOnlyMode)
        m_pCurrentCard->setModified(true);
    // A card whose creation failed gets its row first: its media name it.
    if (m_pCurrentCard->getID() == 0)
        return KVDAOService::getDatabase()->createFilecard(*m_pCurrentCard) && storeChangedMedia();
    // Both results are taken before they are combined, so the card is stored even if one of its
    // media failed.
    const bool mediaStored = storeChangedMedia();
    const bool cardStored = KVDAOService::getDatabase()->storeFilecard(m_pCurrentCard.data(),
                                                                       m_pCurrentCard->getLessonForeignKey(), false);
    return mediaStored && cardStored;
}

// Deletes in the database only; the objects stay in the map until clearMedia. Every medium is
// tried, even after a failure.
bool KVMediaContainer::deleteAllMediaForFilecard()
{
    if (!hasFileCardSet())
        return false;
    bool result = true;
    for (KVMedia* media : qAsConst(m_mediaMap))
        result = KVDAOService::getDatabase()->deleteMedia(media->getID(), true) && result;
    return result;
}

void KVMediaContainer::clearMedia()
{
    for (KVMedia* media : qAsConst(m_mediaMap))
        media->deleteLater();
    m_mediaMap.clear();
    // The marks point to the objects just released and must go with them.
    m_changedInEditor.clear();
}

bool KVMediaContainer::fileCardQuestionChanged(const QString& html)
{
    if (!hasFileCardSet())
        return false;
    m_pCurrentCard->setQuestion(html);
    return saveCurrentFilecardChanges();
}

bool KVMediaContainer::fileCardCribChanged(const QString& html)
{
    if (!hasFileCardSet())
        return false;
    m_pCurrentCard->setCrib(html);
    return saveCurrentFilecardChanges();
}

bool KVMediaContainer::fileCardAnswerChanged(const QString& html, const QList<QString>& wrongAlternatives)
{
    if (!hasFileCardSet())
        return false;
    m_pCurrentCard->setAnswer(html);
    // Both the type and the display type must be cloze; otherwise the items stay as they are and
    // wrongAlternatives is not used.
    if (m_pCurrentCard->getFilecardType() == KVConnection::FilecardTypeCloze
        && m_pCurrentCard->getDisplayType() == KVConnection::DisplayTypeCloze) {
        // Released later: a gap object or the learn view may hold one in this event.
        for (KVAnswerInputItem* item : qAsConst(m_pCurrentCard->getItems()))
            item->deleteLater();
        // getItems gives the card's own list, which must be empty before the old items are really
        // deleted. The gaps then come first and the wrong alternatives after them.
        m_pCurrentCard->getItems().clear();
        readGapItems(html);
        appendWrongAlternatives(wrongAlternatives);
    }
    return saveCurrentFilecardChanges();
}

void KVMediaContainer::readGapItems(const QString& html)
{
    int error = 0;
    for (const KVClozeGapReader::Gap& gap : KVClozeGapReader::read(html, &error)) {
        auto* item = new KVAnswerInputItem(m_pCurrentCard.data());
        item->setUuid(gap.uuid);
        item->setAnswer(gap.answer);
        m_pCurrentCard->getItems().append(item);
    }
    // A reading error is only logged; the gaps that were returned are already in the card.
    if (error != 0)
        KVLogger::instance()->logError(
            QStringLiteral("kvmediacontainer cloze error%1 fc(%2)").arg(error).arg(m_pCurrentCard->getID()));
}

void KVMediaContainer::appendWrongAlternatives(const QList<QString>& wrongAlternatives)
{
    // QUuid writes its text in braces, which are removed here, while the hyphens stay.
    static const QRegularExpression braces(QStringLiteral("[\\/:*?\"<>|{}]"));
    qint64 orderId = 0;
    for (const QString& alternative : wrongAlternatives) {
        auto* item = new KVAnswerInputItem(m_pCurrentCard.data());
        item->setUuid(QUuid::createUuid().toString().remove(braces));
        item->setAnswer(alternative);
        // Numbers the alternatives in list order: three of them get 0, 1 and 2. Gap items get no
        // number here.
        item->setOrderId(orderId++);
        m_pCurrentCard->getItems().append(item);
    }
}

// The map is sorted by name, so the first match in that order wins. Without a match out is left
// untouched, and callers must look at the result first.
bool KVMediaContainer::findVocabMedia(KVMedia*& out, const QString& prefix, KVConnection::KVMediaType type)
{
    for (auto it = m_mediaMap.cbegin(); it != m_mediaMap.cend(); ++it) {
        KVMedia* media = it.value();
        if (media->getType() == type && media->getMediaName().startsWith(prefix)) {
            out = media;
            return true;
        }
    }
    return false;
}

bool KVMediaContainer::hasVocabQuestionImage(KVMedia*& out)
{
    return findVocabMedia(out, QStringLiteral("question_"), KVConnection::KVMediaTypeImage);
}

bool KVMediaContainer::hasVocabAnswerImage(KVMedia*& out)
{
    return findVocabMedia(out, QStringLiteral("answer_"), KVConnection::KVMediaTypeImage);
}

bool KVMediaContainer::hasVocabQuestionAudio(KVMedia*& out)
{
    return findVocabMedia(out, QStringLiteral("question_"), KVConnection::KVMediaTypeAudio);
}

bool KVMediaContainer::hasVocabAnswerAudio(KVMedia*& out)
{
    return findVocabMedia(out, QStringLiteral("answer_"), KVConnection::KVMediaTypeAudio);
}

// The copy ends on a worker thread, possibly before a connection made after
// starting it would exist; so the end signal is connected first.
bool KVMediaContainer::startAndWaitForSignal(const std::function<void()>& start, QObject* sender, const char* signal,
                                             int timeoutMs)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(timeoutMs);
    // The loop belongs to the waiting thread, so a signal from a worker is queued and still ends
    // exec if it came earlier. Emitted in this thread during start, it would call quit before exec
    // and be lost until the timeout.
    connect(sender, signal, &loop, SLOT(quit()));
    connect(&timer, SIGNAL(timeout()), &loop, SLOT(quit()));
    start();
    timer.start();
    loop.exec();
    // A single-shot timer is inactive once it has fired, so an active one means the signal ended
    // the wait: with 100000 ms, a copy done after 3 seconds gives true.
    return timer.isActive();
}
