#include "KVFileCardPreview.h"

#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "KVFileCard.h"
#include "KVLanguageText.h"
#include "texts/lessons-views.h"

KVFileCardPreview::KVFileCardPreview(QWidget* parent)
    : QWidget(parent)
{
    new QVBoxLayout(this);
    m_pQuestion = addSide(m_pQuestionCaption);
    m_pAnswer = addSide(m_pAnswerCaption);
    m_pCrib = addSide(m_pCribCaption);
    retranslateUI();
}

QTextBrowser* KVFileCardPreview::addSide(QLabel*& caption)
{
    caption = new QLabel(this);
    auto* side = new QTextBrowser(this);
    // Card texts may hold links and images of their own: nothing is fetched or followed.
    side->setOpenLinks(false);
    side->setOpenExternalLinks(false);
    layout()->addWidget(caption);
    layout()->addWidget(side);
    return side;
}

QSize KVFileCardPreview::sizeHint() const
{
    return QSize(860, 420);
}

void KVFileCardPreview::retranslateUI()
{
    m_pQuestionCaption->setText(KVLanguageText::ui(KVTextId::PreviewQuestion));
    m_pAnswerCaption->setText(KVLanguageText::ui(KVTextId::PreviewAnswer));
    m_pCribCaption->setText(KVLanguageText::ui(KVTextId::PreviewCrib));
}

QString KVFileCardPreview::shownQuestion() const
{
    return m_pQuestion->toPlainText();
}

void KVFileCardPreview::slotCurrentFilecardChanged(KVFileCard* card)
{
    m_pQuestion->setHtml(card ? card->getQuestion() : QString());
    m_pAnswer->setHtml(card ? card->getAnswer() : QString());
    m_pCrib->setHtml(card ? card->getCrib() : QString());
}

void KVFileCardPreview::setDefaultFont(const QFont& font)
{
    for (QTextBrowser* side : {m_pQuestion, m_pAnswer, m_pCrib})
        side->document()->setDefaultFont(font);
}

QFont KVFileCardPreview::defaultFont() const
{
    return m_pQuestion->document()->defaultFont();
}
