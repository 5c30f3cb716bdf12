#include "KVAudioTextObject.h"

#include <QEvent>
#include <QLabel>
#include <QTextEdit>

#include "KVMedia.h"
#include "KVMediaPlayer2.h"
#include "KVMediaplayerController.h"

KVAudioTextObject::KVAudioTextObject(QTextEdit* editor, KVMedia* media)
    : KVTextObject(editor)
{
    setMedia(media);
    auto* frame = new QLabel(editor->viewport());
    frame->setContentsMargins(0, 0, 0, 0);
    setViewport(frame);
    // A reference without a medium gets an empty one, living as long as the
    // player, which reports the missing file when started.
    m_pPlayer = new KVMediaPlayer2(media ? media : new KVMedia(frame), frame);
    KVMediaplayerController* registry = KVMediaplayerController::getInstance();
    connect(m_pPlayer, SIGNAL(signalMediaPlayerAboutToAppear(KVMediaPlayer2*)), registry,
            SLOT(addMediaPlayer(KVMediaPlayer2*)));
    connect(m_pPlayer, SIGNAL(signalMediaPlayerAboutToDisappear(KVMediaPlayer2*)), registry,
            SLOT(removeMediaPlayer(KVMediaPlayer2*)));
    connect(m_pPlayer, SIGNAL(signalMediaPlayerRequestedToBeginPlayback(KVMediaPlayer2*)), registry,
            SLOT(stopPlaybackOnAllPlayers(KVMediaPlayer2*)));
    m_pPlayer->show();
    m_pPlayer->installEventFilter(this);
    setSize(m_pPlayer->size());
    m_fullWidth = m_pPlayer->width();
    m_pPlayer->setCursor(Qt::PointingHandCursor);
    m_pEditorViewport = editor->viewport();
    m_pEditorViewport->installEventFilter(this);
    fitToEditor();
}

// A narrow pane gets a narrower player rather than a sideways scroll.
void KVAudioTextObject::fitToEditor()
{
    const QTextEdit* editor = parent();
    const int room = editor->viewport()->width() - int(2 * editor->document()->documentMargin());
    const int shown = qBound(0, room, m_fullWidth);
    if (shown == width())
        return;
    m_pPlayer->resize(shown, m_pPlayer->height());
    setShownWidth(shown);
}

bool KVAudioTextObject::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the viewport kept at the start: asking the editor would call
    // into an editor already being destroyed when its children go.
    if (watched == m_pEditorViewport && event->type() == QEvent::Resize) {
        fitToEditor();
        return false;
    }
    if (watched != m_pPlayer)
        return false;
    if (event->type() == QEvent::Enter) {
        emit signalPlayerEntered();
        m_pPlayer->setCursor(Qt::PointingHandCursor);
        return true;
    }
    if (event->type() == QEvent::Leave)
        emit signalPlayerLeft();
    return false;
}

QString KVAudioTextObject::sourceUrl() const
{
    return QStringLiteral("kvaudio_") + (media() ? media()->getMediaName() : QStringLiteral("0"));
}

void KVAudioTextObject::stopPlayerOnHide()
{
    m_pPlayer->stopPlayback();
}

KVMediaPlayer2* KVAudioTextObject::player() const
{
    return m_pPlayer;
}

void KVAudioTextObject::paintEvent(QPaintEvent*)
{
}
