#include "KVMultipleChoiceWidget.h"

#include <algorithm>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "KVConnection.h"
#include "KVFileCard.h"
#include "KVImageTextObject.h"
#include "KVLanguageText.h"
#include "KVMultipleChoiceOption.h"
#include "KVRandomSource.h"
#include "KVTextEdit.h"
#include "texts/learnview.h"

namespace {
const char* RowProperty = "row";
const char* CorrectProperty = "isCorrect";
const int CheckboxColumnWidth = 40;
}

KVMultipleChoiceWidget::KVMultipleChoiceWidget(QWidget* parent)
    : QWidget(parent)
    , m_pHeading(new QLabel(this))
    , m_pTable(new QTableWidget(0, 2, this))
{
    auto* layout = new QGridLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pHeading->setObjectName(QStringLiteral("labelPossibleAnswers"));
    m_pHeading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_pHeading->setMinimumSize(0, 20);
    m_pHeading->setAlignment(Qt::AlignCenter);
    m_pTable->setObjectName(QStringLiteral("tableWidgetMultipleChoice"));
    m_pTable->setFrameShape(QFrame::NoFrame);
    m_pTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pTable->horizontalHeader()->hide();
    m_pTable->verticalHeader()->hide();
    m_pTable->horizontalHeader()->setStretchLastSection(true);
    m_pTable->setColumnWidth(0, CheckboxColumnWidth);
    layout->addWidget(m_pHeading, 0, 0);
    layout->addWidget(m_pTable, 1, 0);
    retranslateUI();
}

QSize KVMultipleChoiceWidget::sizeHint() const
{
    return QSize(10000, 0);
}

QSize KVMultipleChoiceWidget::minimumSizeHint() const
{
    return QSize(0, 0);
}

void KVMultipleChoiceWidget::setMediaContainer(KVMediaContainer* container)
{
    m_pMediaContainer = container;
}

KVFileCard* KVMultipleChoiceWidget::getCurrentFileCard() const
{
    return m_pCard;
}

void KVMultipleChoiceWidget::retranslateUI()
{
    m_pHeading->setText(KVLanguageText::ui(KVTextId::LearnOptionsHeading));
}

void KVMultipleChoiceWidget::setCurrentFileCardForLearn(KVFileCard* card)
{
    if (card)
        m_pCard = card;
    clear();
    if (card && card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice)
        fillMCTable();
    retranslateUI();
}

void KVMultipleChoiceWidget::clear()
{
    m_pTable->clearContents();
    m_pTable->setRowCount(0);
}

void KVMultipleChoiceWidget::fillMCTable()
{
    // Shuffled in the card itself: row i shows option i, which the check relies on.
    QList<KVMultipleChoiceOption*>& options = m_pCard->getOptions();
    KVRandomSource random;
    std::shuffle(options.begin(), options.end(), random.generator());
    for (int row = 0; row < options.size(); ++row)
        addRow(row);
    fitRowHeights();
}

void KVMultipleChoiceWidget::addRow(int row)
{
    m_pTable->insertRow(row);
    auto* checkboxItem = new QTableWidgetItem;
    checkboxItem->setFlags(Qt::NoItemFlags);
    m_pTable->setItem(row, 0, checkboxItem);
    m_pTable->setItem(row, 1, new QTableWidgetItem);
    m_pTable->setCellWidget(row, 0, createCheckboxCell(row));
    m_pTable->setCellWidget(row, 1, createInputCell(row));
}

QWidget* KVMultipleChoiceWidget::createCheckboxCell(int row)
{
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("widgetCheckbox"));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* checkBox = new QCheckBox(holder);
    checkBox->setObjectName(QStringLiteral("checkBoxRightWrong"));
    checkBox->setProperty(RowProperty, row);
    layout->addWidget(checkBox, 0, Qt::AlignCenter);
    connect(checkBox, SIGNAL(toggled(bool)), this, SLOT(slotCheckBoxToggled(bool)));
    return holder;
}

QWidget* KVMultipleChoiceWidget::createInputCell(int row)
{
    const KVMultipleChoiceOption* option = m_pCard->getOptions().at(row);
    auto* input = new QWidget;
    input->setObjectName(QStringLiteral("widgetInput"));
    auto* layout = new QVBoxLayout(input);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    KVTextEdit* answer = createLearningPane(QStringLiteral("textBrowserAnswer"), input);
    answer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    showLearningText(answer, option->getAnswer(), option->getPlainTextAnswer());
    auto* explanationButton = new QPushButton(KVLanguageText::ui(KVTextId::LearnShowExplanation), input);
    explanationButton->setObjectName(QStringLiteral("pushButtonExplanation"));
    explanationButton->setCheckable(true);
    explanationButton->setFocusPolicy(Qt::NoFocus);
    explanationButton->hide();
    explanationButton->setEnabled(false);
    KVTextEdit* explanation = createLearningPane(QStringLiteral("textBrowserComment"), input);
    showLearningText(explanation, option->getExplanation(), option->getPlainTextExplanation());
    explanation->hide();
    connect(explanationButton, SIGNAL(toggled(bool)), explanation, SLOT(setVisible(bool)));
    connect(explanationButton, &QPushButton::toggled, this, &KVMultipleChoiceWidget::fitRowHeights);
    layout->addWidget(answer);
    layout->addWidget(explanationButton, 0, Qt::AlignLeft);
    layout->addWidget(explanation);
    return input;
}

KVTextEdit* KVMultipleChoiceWidget::createLearningPane(const QString& name, QWidget* parent)
{
    auto* pane = new KVTextEdit(parent);
    pane->setObjectName(name);
    pane->setContainerWidget(m_pMediaContainer);
    pane->setTextEditType(KVConnection::KVTextEditTypeAnswer);
    pane->setFilecard(m_pCard);
    pane->setLineWrapMode(QTextEdit::WidgetWidth);
    pane->setReadOnly(true);
    return pane;
}

// While learning the texts can only be read; an option without text shows nothing.
void KVMultipleChoiceWidget::showLearningText(KVTextEdit* pane, const QString& html, const QString& plainText)
{
    pane->setHtml(plainText.isEmpty() ? QString() : html);
    KVImageTextObject::setResizeAllowedForAll(pane, false);
    pane->setFocusPolicy(Qt::NoFocus);
    pane->setTextInteractionFlags(Qt::NoTextInteraction);
    pane->setContextMenuPolicy(Qt::NoContextMenu);
}

void KVMultipleChoiceWidget::fitRowHeights()
{
    const int width = qMax(100, m_pTable->viewport()->width() - CheckboxColumnWidth);
    for (int row = 0; row < m_pTable->rowCount(); ++row) {
        QWidget* input = m_pTable->cellWidget(row, 1);
        int height = 0;
        for (auto* pane : input->findChildren<QTextEdit*>()) {
            if (pane->isHidden())
                continue;
            pane->document()->setTextWidth(width - 12);
            const int paneHeight = static_cast<int>(pane->document()->size().height()) + 8;
            pane->setFixedHeight(paneHeight);
            height += paneHeight;
        }
        auto* button = input->findChild<QPushButton*>(QStringLiteral("pushButtonExplanation"));
        if (!button->isHidden())
            height += button->sizeHint().height();
        m_pTable->setRowHeight(row, qMax(height, 32));
    }
}

void KVMultipleChoiceWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitRowHeights();
}

int KVMultipleChoiceWidget::rowCount() const
{
    return m_pTable->rowCount();
}

QCheckBox* KVMultipleChoiceWidget::checkBoxOfRow(int row) const
{
    QWidget* holder = m_pTable->cellWidget(row, 0);
    return holder ? holder->findChild<QCheckBox*>(QStringLiteral("checkBoxRightWrong")) : nullptr;
}

QTextEdit* KVMultipleChoiceWidget::answerOfRow(int row) const
{
    QWidget* input = m_pTable->cellWidget(row, 1);
    return input ? input->findChild<QTextEdit*>(QStringLiteral("textBrowserAnswer")) : nullptr;
}

void KVMultipleChoiceWidget::slotCheckBoxToggled(bool toggled)
{
    const int row = sender()->property(RowProperty).toInt();
    QTextEdit* answer = answerOfRow(row);
    if (!answer || answer->toPlainText().isEmpty())
        return;
    QTextCursor cursor(answer->document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFontWeight(toggled ? QFont::Bold : QFont::Normal);
    cursor.mergeCharFormat(format);
    answer->document()->setModified(false);
}

bool KVMultipleChoiceWidget::checkGivenAnswers()
{
    bool allRight = true;
    for (int row = 0; row < rowCount(); ++row) {
        QCheckBox* checkBox = checkBoxOfRow(row);
        if (!checkBox)
            continue;
        checkBox->setEnabled(false);
        const bool ticked = checkBox->checkState() == Qt::Checked;
        const bool right = m_pCard->getOptions().at(row)->isTrue();
        if (ticked != right)
            allRight = false;
        if (ticked || right) {
            checkBox->setProperty(CorrectProperty, right);
            refreshWidgetStyle(checkBox);
        }
    }
    return allRight;
}

void KVMultipleChoiceWidget::enableExplanationPushbutton(bool on)
{
    for (int row = 0; row < rowCount(); ++row) {
        auto* button = m_pTable->cellWidget(row, 1)->findChild<QPushButton*>(QStringLiteral("pushButtonExplanation"));
        if (on && m_pCard->getOptions().at(row)->getPlainTextExplanation().isEmpty())
            continue;
        button->setVisible(on);
        button->setEnabled(on);
    }
    fitRowHeights();
}

void KVMultipleChoiceWidget::saveCurrentlyCheckedItems()
{
    for (int row = 0; row < rowCount(); ++row) {
        QCheckBox* checkBox = checkBoxOfRow(row);
        if (checkBox && checkBox->isChecked())
            m_rememberedOptionIds.append(m_pCard->getOptions().at(row)->getID());
    }
}

void KVMultipleChoiceWidget::checkCurrentlyCheckedItems()
{
    for (int optionId : qAsConst(m_rememberedOptionIds)) {
        for (int row = 0; optionId >= 0 && row < rowCount(); ++row) {
            if (m_pCard->getOptions().at(row)->getID() != optionId)
                continue;
            QCheckBox* checkBox = checkBoxOfRow(row);
            if (checkBox)
                checkBox->toggle();
            break;
        }
    }
    m_rememberedOptionIds.clear();
}

void KVMultipleChoiceWidget::refreshWidgetStyle(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}
