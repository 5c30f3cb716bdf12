#include "KVVideostreamer.h"

#include <QResizeEvent>

#include "KVMediaStill.h"
#include "KVVideoPlayerController.h"

KVVideostreamer::KVVideostreamer(KVMedia*, KVVideostreamer::KVVideoplayerMode mode, QWidget* parent)
    : QWidget(parent)
    , m_pStill(new KVMediaStill(QString(), this))
    , m_mode(mode)
{
    resize(m_pStill->size());
    connect(m_pStill, SIGNAL(signalClicked()), this, SLOT(slotStillClicked()));
}

void KVVideostreamer::setVideoUrl(const QString& url)
{
    m_url = url;
}

QString KVVideostreamer::videoUrl() const
{
    return m_url;
}

void KVVideostreamer::setVideoTitle(const QString& title)
{
    m_pStill->setName(title);
}

// There is no playback yet; the signal lets callers see the stop arrive.
void KVVideostreamer::stopPlayback()
{
    emit signalPlaybackStopped();
}

KVVideostreamer::KVVideoplayerMode KVVideostreamer::mode() const
{
    return m_mode;
}

// A player given no size (a streaming video as it is imported) asks for the still's.
void KVVideostreamer::resizeEvent(QResizeEvent* event)
{
    if (event->size().isEmpty()) {
        resize(m_pStill->size());
        emit signalSizeChanged(m_pStill->size());
        return;
    }
    m_pStill->move((width() - m_pStill->width()) / 2, (height() - m_pStill->height()) / 2);
    QWidget::resizeEvent(event);
}

void KVVideostreamer::slotStillClicked()
{
    KVVideoPlayerController::instance()->setCurrentPlayer(this);
}
