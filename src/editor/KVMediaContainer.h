#pragma once

#include <functional>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include "KVConnection.h"

class KVFileCard;
class KVMedia;
class KVMediaService;

// The media cache of one card view: the shown card and its media by media
// name. Resolves the names card HTML refers to, stores new and changed media
// and saves the card after every edit. GUI thread only.
class KVMediaContainer : public QObject
{
    Q_OBJECT

public:
    explicit KVMediaContainer(QObject* parent = nullptr);
    ~KVMediaContainer() override;

    void setCurrentFileCard(KVFileCard* card);
    KVFileCard* getCurrentFileCard() const;
    bool hasFileCardSet() const;
    QMap<QString, KVMedia*>& getMediaMap();
    KVMediaService* getMediaServiceRef() const;
    void setReadOnlyMode(bool on);

    KVMedia* loadMedia(const QString& name);
    // The container owns the medium after a successful store.
    bool storeMedia(KVMedia* media, const QString& sourcePath);
    // The last storeMedia failed as its copy found the media folder full,
    // which it told the user, naming the folder.
    bool lastStoreToldAFullDisk() const;
    bool replaceMedia(const QString& oldName, const QString& newName);
    // A medium that an editor of the view changed; the medium's own changed
    // mark means "changed since the last sync" and comes from the database,
    // so a save stores only what the view's editors marked here.
    void markChangedInEditor(KVMedia* media);
    bool storeChangedMedia();
    // The media changed in an editor and not stored yet leave the container
    // with their owner, the caller, and come back when the card is shown again.
    QList<KVMedia*> takeChangedMedia();
    void holdChangedMedia(const QList<KVMedia*>& media);
    bool saveCurrentFilecardChanges();
    bool deleteAllMediaForFilecard();
    void clearMedia();

    bool fileCardQuestionChanged(const QString& html);
    bool fileCardCribChanged(const QString& html);
    bool fileCardAnswerChanged(const QString& html, const QList<QString>& wrongAlternatives);

    bool findVocabMedia(KVMedia*& out, const QString& prefix, KVConnection::KVMediaType type);
    bool hasVocabQuestionImage(KVMedia*& out);
    bool hasVocabAnswerImage(KVMedia*& out);
    bool hasVocabQuestionAudio(KVMedia*& out);
    bool hasVocabAnswerAudio(KVMedia*& out);

    // True when the signal came before the time-out.
    bool startAndWaitForSignal(const std::function<void()>& start, QObject* sender, const char* signal,
                               int timeoutMs);
    // How long storeMedia waits for an audio or video copy.
    void setMediaCopyWaitMs(int waitMs);

    static const int MediaCopyWaitMs;

private:
    bool copyIntoMediaStore(KVMedia* media, const QString& sourcePath);
    // The medium replaces a held one of its name.
    void holdMedium(KVMedia* media);
    void showImportFailure(const QString& text);
    void readGapItems(const QString& html);
    void appendWrongAlternatives(const QList<QString>& wrongAlternatives);
    // Question, answer, crib and every option's answer and explanation.
    QString currentCardTexts() const;
    // A medium of the current card that no text of the card names.
    bool isUnreferencedMediumOfCard(const KVMedia& media, const QString& texts) const;

    QMap<QString, KVMedia*> m_mediaMap;
    QSet<const KVMedia*> m_changedInEditor;
    QPointer<KVFileCard> m_pCurrentCard;
    KVMediaService* m_pMediaService;
    bool m_readOnlyMode = false;
    bool m_lastStoreToldAFullDisk = false;
    int m_mediaCopyWaitMs;
};
