/*
 * Shows one news item in a web view inside a frameless window that the user drags by its surface.
 * The close button, accept() and reject() emit signalClosed() without hiding anything, so the
 * receiver of that signal has to put the popup away; closeEvent() emits it as well and lets the
 * window close. The page belongs to the popup, not to the view.
 */
#include "KVNewsPopup.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QSizeGrip>

#include "KVDialogStyle.h"
#include "KVExternalLinkPolicy.h"
#include "KVHomeStyle.h"
#include "KVNewsPopupWebEnginePage.h"
#include "ui_KVNewsPopup.h"

KVNewsPopup::KVNewsPopup(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVNewsPopup())
{
    m_pUi->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    // setupUi already connected on_close_clicked() by its name.
    m_pSizeGrip = new QSizeGrip(this);
    m_pSizeGrip->setStyleSheet(
        QStringLiteral("border:none;image: url(:/images/recources/img/assets/sizegrip.png);width: 16px;height: 16px;"));
    m_pUi->verticalLayout_2->addWidget(m_pSizeGrip, 0, Qt::AlignBottom | Qt::AlignRight);
    m_pUi->verticalLayout_2->addSpacerItem(new QSpacerItem(1, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    // The grip's aligned cell would otherwise take half of the height below the title.
    m_pUi->verticalLayout_2->setStretchFactor(m_pUi->webView, 1);
    setStyleSheet(KVHomeStyle::resourceText(QStringLiteral(":/qss/recources/qss/general/Newspopup.css")));
    setWindowTitle(QString());
    m_pUi->webView->setContextMenuPolicy(Qt::NoContextMenu);
    // Created without a parent, so the destructor has to delete it.
    m_pPage = new KVNewsPopupWebEnginePage();
    m_pUi->webView->setPage(m_pPage);
}

KVNewsPopup::~KVNewsPopup()
{
    // The view must let go of its page before the page goes.
    m_pUi->webView->setPage(nullptr);
    delete m_pPage;
    delete m_pUi;
}

void KVNewsPopup::setNewsTitleAsDate(QString text)
{
    m_pUi->title->setText(text);
}

QString KVNewsPopup::newsTitle() const
{
    return m_pUi->title->text();
}

KVNewsPopupWebEnginePage* KVNewsPopup::page() const
{
    return m_pPage;
}

QString KVNewsPopup::pageHtml(const QString& newsHtml)
{
    const QString styleSheet = KVHomeStyle::resourceText(QStringLiteral(":/qss/recources/qss/general/Webview.css"));
    return QStringLiteral("<html><head><style type = \"text/css\" media=\"all\">%1</style></head><body>%2</body></html>")
        .arg(styleSheet)
        .arg(newsHtml);
}

// The empty base URL leaves relative addresses in the news with nothing to resolve against.
void KVNewsPopup::setNewsTextAsHtml(QString html)
{
    m_pUi->webView->setHtml(pageHtml(html), QUrl());
}

void KVNewsPopup::clearHtml()
{
    m_pUi->webView->setHtml(QString(), QUrl());
    m_pUi->title->clear();
}

void KVNewsPopup::on_close_clicked()
{
    emit signalClosed();
}

// Stops what the view is loading, then leaves the address to the link policy.
void KVNewsPopup::slotLinkClicked(QUrl url)
{
    m_pUi->webView->stop();
    KVExternalLinkPolicy::open(url);
}

// QDialog::accept() is not called, so the dialog neither hides nor sets a result; reject(), which
// the Escape key reaches, works the same way.
void KVNewsPopup::accept()
{
    emit signalClosed();
}

void KVNewsPopup::reject()
{
    emit signalClosed();
}

void KVNewsPopup::closeEvent(QCloseEvent* event)
{
    emit signalClosed();
    event->accept();
}

void KVNewsPopup::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Keeps the distance from the window's corner to the mouse: a press at (510, 320) with the
    // corner at (500, 300) gives (10, 20), and a move to (610, 420) then puts the corner at (600,
    // 400).
    m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    m_dragging = true;
    event->accept();
}

void KVNewsPopup::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    move(event->globalPos() - m_dragOffset);
    event->accept();
}

void KVNewsPopup::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button leaves a drag going.
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    event->accept();
}

void KVNewsPopup::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    KVDialogStyle::paintStyledBackground(this);
}
