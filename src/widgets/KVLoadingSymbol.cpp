/*
 * Plays an animated image in a label. The constructor creates the movie through initLabel(), and
 * the remaining methods use it without a null check.
 */
#include "KVLoadingSymbol.h"

#include <QMovie>

#include "ui_KVLoadingSymbol.h"

const char* const KVLoadingSymbol::AnimationPath = ":/images/recources/img/tmp_icons/loading_4.gif";

KVLoadingSymbol::KVLoadingSymbol(QWidget* parent)
    : QWidget(parent)
    , m_pUi(new Ui_KVLoadingSymbol)
{
    m_pUi->setupUi(this);
    initLabel();
}

KVLoadingSymbol::~KVLoadingSymbol()
{
    // setMovie() does not take ownership and the movie has no parent, so it is deleted here.
    delete m_pMovie;
    delete m_pUi;
}

void KVLoadingSymbol::initLabel()
{
    QLabel* label = m_pUi->loadingSymbolLabel;
    label->setWindowFlags(label->windowFlags() | Qt::FramelessWindowHint);
    m_pMovie = new QMovie(QString::fromLatin1(AnimationPath));
    label->setMovie(m_pMovie);
    label->setScaledContents(true);
    label->show();
}

void KVLoadingSymbol::start()
{
    m_pMovie->start();
}

void KVLoadingSymbol::stop()
{
    m_pMovie->stop();
}

bool KVLoadingSymbol::isRunning() const
{
    return m_pMovie->state() == QMovie::Running;
}
