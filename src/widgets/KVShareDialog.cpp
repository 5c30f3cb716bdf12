#include "KVShareDialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "KVLanguageText.h"
#include "texts/widgets-kit.h"

namespace {

const int ExplanationWidth = 420;

} // namespace

KVShareDialog::KVShareDialog(QWidget* parent)
    : KVTranslucentDialog(parent)
    , m_pExplanation(new QLabel(this))
{
    m_pExplanation->setWordWrap(true);
    // Without a width of its own a wrapping label in the fixed-size box takes
    // the narrowest width it can and grows very tall.
    m_pExplanation->setMinimumWidth(ExplanationWidth);
    m_pExplanation->setStyleSheet(QStringLiteral("font-size:14px"));
    auto* layout = new QVBoxLayout;
    layout->addWidget(m_pExplanation);
    getContentWidget()->setLayout(layout);
    hideCloseButton();
    resetMarginsTo(10, 10, 10, 10);
    setWindowTitle(KVLanguageText::ui(KVTextId::ShareDialogTitle));
}

void KVShareDialog::setExplanation(QString& text)
{
    m_pExplanation->setText(text);
}

void KVShareDialog::setButtonsVisible(bool visible)
{
    setAllButtonsVisible(visible);
}
