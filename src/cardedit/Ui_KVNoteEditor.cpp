/*
 * Builds the note editor dialog: a web view for the note above a row with the link, delete and
 * finish buttons. setupUi nests a grey bottom widget in the dialog, then a bordered frame for the
 * page and a strip for the buttons. createButton gives the buttons their shared look,
 * retranslateUi their texts, and the name-based connections are made last.
 */
#include "Ui_KVNoteEditor.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

// The minimum sizes exclude the border, which adds 2 pixels on each side: 52 + 2 + 2 = 56 wide and
// 26 + 2 + 2 = 30 high. When the border width changes, these numbers and the image slices have to
// change with it.
const char* const ButtonStyleSheet =
    "font-size:14px;\n"
    "min-width:52px; /* -> 56 */\n"
    "min-height:26px; /* -> 30 */\n"
    "border-width:2px;\n"
    "border-image:url(:/images/recources/img/assets/border-image/toggleButtonUnchecked_2px.png) 2 2 2 2 stretch stretch;";

}

void Ui_KVNoteEditor::setupUi(QDialog* editor)
{
    if (editor->objectName().isEmpty())
        editor->setObjectName(QStringLiteral("KVNoteEditor"));
    editor->resize(864, 350);
    // 16777215 is Qt's limit for widget sizes, so the width is in effect unbounded and only the
    // height is capped, at 600.
    editor->setMaximumSize(16777215, 600);
    // A sheet without a selector also reaches the child widgets, which is why bottomWidget and
    // widget set backgrounds of their own below.
    editor->setStyleSheet(QStringLiteral("background:rgba(0,0,0,0%)"));

    verticalLayout = new QVBoxLayout(editor);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(20, 20, 20, 20);

    bottomWidget = new QWidget(editor);
    bottomWidget->setObjectName(QStringLiteral("bottomWidget"));
    // Fixed would hold the page at its few pixels of size hint; the note
    // takes the dialog's height.
    bottomWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    bottomWidget->setMinimumSize(0, 40);
    bottomWidget->setStyleSheet(QStringLiteral("background:lightgray"));
    verticalLayout_4 = new QVBoxLayout(bottomWidget);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);

    widget = new QWidget(bottomWidget);
    widget->setObjectName(QStringLiteral("widget"));
    // border-bottom has to come after the border shorthand, which would otherwise set the bottom
    // edge again.
    widget->setStyleSheet(QStringLiteral("border:1px solid gray;background:white;border-bottom:0px"));
    verticalLayout_3 = new QVBoxLayout(widget);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    webView = new QWebEngineView(widget);
    webView->setObjectName(QStringLiteral("webView"));
    webView->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    webView->setMaximumSize(2000, 2000);
    webView->setMouseTracking(true);
    webView->setContextMenuPolicy(Qt::NoContextMenu);
    webView->setAutoFillBackground(false);
    webView->setStyleSheet(QString());
    verticalLayout_3->addWidget(webView);
    verticalLayout_4->addWidget(widget);

    widget_2 = new QWidget(bottomWidget);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setStyleSheet(QString());
    horizontalLayout_3 = new QHBoxLayout(widget_2);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(3, 3, 3, 3);
    pushButtonCreateLink = createButton(widget_2, "pushButtonCreateLink");
    horizontalLayout_3->addWidget(pushButtonCreateLink);
    pushButtonRemoveNotice = createButton(widget_2, "pushButtonRemoveNotice");
    pushButtonRemoveNotice->setFlat(true);
    horizontalLayout_3->addWidget(pushButtonRemoveNotice);
    // The expanding spacer pushes the finish button to the right, away from the other two; the
    // fixed spacer after it keeps 10 pixels free at the end.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer);
    pushButtonFinishedNoteInput = createButton(widget_2, "pushButtonFinishedNoteInput");
    pushButtonFinishedNoteInput->setIconSize(QSize(20, 20));
    pushButtonFinishedNoteInput->setFlat(true);
    horizontalLayout_3->addWidget(pushButtonFinishedNoteInput);
    horizontalSpacer_2 = new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_2);
    verticalLayout_4->addWidget(widget_2);

    verticalLayout->addWidget(bottomWidget);

    retranslateUi(editor);
    // Matches slots of the dialog named on_<object name>_<signal> with the children, so it must
    // come after they have been created and named.
    QMetaObject::connectSlotsByName(editor);
}

// The parent owns the button; the caller still has to add it to a layout and, through
// retranslateUi, give it a text.
QPushButton* Ui_KVNoteEditor::createButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setStyleSheet(QString::fromLatin1(ButtonStyleSheet));
    return button;
}

void Ui_KVNoteEditor::retranslateUi(QDialog* editor)
{
    editor->setWindowTitle(QCoreApplication::translate("KVNoteEditor", "Form"));
    pushButtonCreateLink->setText(QCoreApplication::translate("KVNoteEditor", "Create Link"));
    // The octal escapes are the two UTF-8 bytes of the letter ö, so the text does not depend on
    // the encoding of the source file. The whole string is also the lookup key for translations.
    pushButtonRemoveNotice->setText(QCoreApplication::translate("KVNoteEditor", "L\303\266schen"));
    pushButtonFinishedNoteInput->setText(QCoreApplication::translate("KVNoteEditor", "Fertig"));
}
