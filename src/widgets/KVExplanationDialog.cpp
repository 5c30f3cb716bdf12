/*
 * Builds a notice from a label and a tick box inside the content widget of the translucent dialog.
 * The dialog only reports the tick; remembering it is up to the caller.
 */
#include "KVExplanationDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "KVLanguageText.h"
#include "texts/widgets.h"

KVExplanationDialog::KVExplanationDialog(QWidget* parent)
    : KVTranslucentDialog(parent)
    , m_pDoNotShowAgain(new QCheckBox(this))
    , m_pExplanation(new QLabel(this))
    , m_pCaption(new QLabel(KVLanguageText::ui(KVTextId::ExplanationDialogDoNotShowAgain), this))
{
    m_pExplanation->setWordWrap(true);
    m_pExplanation->setStyleSheet(QStringLiteral("font-size:14px"));

    // The caption is a label of its own: clicking it does not tick the box.
    auto* checkRow = new QHBoxLayout;
    checkRow->setContentsMargins(0, 15, 0, 5);
    checkRow->addWidget(m_pDoNotShowAgain);
    checkRow->addWidget(m_pCaption);
    // Takes up the spare width, so that the box and its caption stay together at the left.
    checkRow->addItem(new QSpacerItem(1, 1, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));

    auto* content = new QVBoxLayout;
    content->addWidget(m_pExplanation);
    content->addLayout(checkRow);
    // Setting the layout also makes the content widget the parent of the label, box and caption,
    // which were created as children of the dialog.
    getContentWidget()->setLayout(content);

    hideCancelButton();
    resetMarginsTo(10, 10, 10, 10);
    setWindowTitle(KVLanguageText::ui(KVTextId::ExplanationDialogTitle));
}

void KVExplanationDialog::setExplanation(const QString& text)
{
    // A label detects rich text by itself, so a text with HTML tags is shown formatted.
    m_pExplanation->setText(text);
}

bool KVExplanationDialog::doNotShowAgain() const
{
    return m_pDoNotShowAgain->isChecked();
}

void KVExplanationDialog::hideControls()
{
    m_pDoNotShowAgain->hide();
    m_pCaption->hide();
    setAllButtonsVisible(false);
    hideCloseButton();
    m_pExplanation->show();
}
