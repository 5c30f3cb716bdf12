#include "KVNewHomeview.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "KVLanguageText.h"
#include "texts/mainwindow.h"

KVNewHomeview::KVNewHomeview(QWidget* parent)
    : QWidget(parent)
    , m_pWelcomeLabel(new QLabel())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("KVNewHomeview"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setLineWidth(0);
    scrollArea->setWidgetResizable(true);
    auto* contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setStyleSheet(QStringLiteral("#scrollAreaWidgetContents{background:white;}"));
    auto* contentsLayout = new QVBoxLayout(contents);
    m_pWelcomeLabel->setObjectName(QStringLiteral("welcomeLabel"));
    m_pWelcomeLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_pWelcomeLabel->setStyleSheet(QStringLiteral("font-size:15px;"));
    // The name is the user's own text: never read as markup.
    m_pWelcomeLabel->setTextFormat(Qt::PlainText);
    contentsLayout->addWidget(m_pWelcomeLabel);
    contentsLayout->addStretch();
    scrollArea->setWidget(contents);
    layout->addWidget(scrollArea);
}

KVNewHomeview::~KVNewHomeview() = default;

void KVNewHomeview::setUsername(const QString& name)
{
    m_username = name;
    retranslateUi();
}

QString KVNewHomeview::username() const
{
    return m_username;
}

QLabel* KVNewHomeview::welcomeLabel() const
{
    return m_pWelcomeLabel;
}

void KVNewHomeview::retranslateUi()
{
    m_pWelcomeLabel->setText(KVLanguageText::ui(KVTextId::HomeWelcome).arg(m_username));
}
