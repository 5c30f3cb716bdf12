#include "KVMediaPlayer2.h"

#include "KVMedia.h"
#include "KVMediaStill.h"

namespace {
QString originalName(KVMedia* media)
{
    return media ? media->getOriginalMediaName() : QString();
}
}

KVMediaPlayer2::KVMediaPlayer2(KVMedia* media, QWidget* parent)
    : QWidget(parent)
    , m_pStill(new KVMediaStill(originalName(media), this))
{
    setFixedSize(m_pStill->size());
    connect(m_pStill, SIGNAL(signalClicked()), this, SLOT(slotStillClicked()));
}

void KVMediaPlayer2::show()
{
    emit signalMediaPlayerAboutToAppear(this);
    QWidget::show();
}

void KVMediaPlayer2::hide()
{
    emit signalMediaPlayerAboutToDisappear(this);
    QWidget::hide();
}

// There is no playback yet; the signal lets callers see the stop arrive.
void KVMediaPlayer2::stopPlayback()
{
    emit signalPlaybackStopped();
}

void KVMediaPlayer2::slotStillClicked()
{
    emit signalMediaPlayerRequestedToBeginPlayback(this);
}
