/*
 * Holds pointers to the note editor's widgets and layouts, which are unset until setupUi creates
 * the objects and which afterwards belong to the dialog's Qt object tree.
 */
#pragma once

class QDialog;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class QWebEngineView;
class QWidget;

// The form of the note editor: the note page above a row of buttons.
class Ui_KVNoteEditor
{
public:
    QVBoxLayout* verticalLayout;
    QWidget* bottomWidget;
    QVBoxLayout* verticalLayout_4;
    QWidget* widget;
    QVBoxLayout* verticalLayout_3;
    QWebEngineView* webView;
    QWidget* widget_2;
    QHBoxLayout* horizontalLayout_3;
    QPushButton* pushButtonCreateLink;
    QPushButton* pushButtonRemoveNotice;
    QSpacerItem* horizontalSpacer;
    QPushButton* pushButtonFinishedNoteInput;
    QSpacerItem* horizontalSpacer_2;

    void setupUi(QDialog* editor);
    // Uses the buttons, so setupUi must have created them first.
    void retranslateUi(QDialog* editor);

private:
    QPushButton* createButton(QWidget* parent, const char* name);
};
