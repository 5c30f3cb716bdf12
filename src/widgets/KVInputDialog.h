#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "KVErrorObj.h"
#include "KVWindowDragger.h"

class Ui_KVInputDialog;

// The program's one message, question and text-input box, used through its
// static operations. A question answers with the codes of the standard
// message-box buttons: yes 0x4000, no 0x10000, cancel 0x400000 (also for the
// close button and Escape). Modal boxes run through KVDialogPresenter.
class KVInputDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KVInputDialog(QWidget* parent = nullptr);
    ~KVInputDialog() override;

    static void showMessage(QWidget* parent, const QString& title, const QString& text, const QString& buttonText,
                            const KVErrorObj& error);
    // True when the yes button closed the box.
    static bool showMessageWithTwoChoices(QWidget* parent, const QString& title, const QString& text,
                                          const QString& yesText, const QString& noText, bool yesIsDefault);
    // The result code.
    static int showMessageWithThreeChoices(QWidget* parent, const QString& title, const QString& text,
                                           const QString& yesText, const QString& noText,
                                           const QString& cancelText);
    // The widgets become children of the box and die with it.
    static bool showMessageWithOKButtonAndAdditionalWidgets(QWidget* parent, const QString& title,
                                                            const QString& text, QList<QWidget*> widgets,
                                                            const QString& yesText, const QString& cancelText);
    // The entered text, or a null string when the box was not accepted.
    static QString getText(QWidget* parent, const QString& title, const QString& label, const QString& text,
                           bool* ok, Qt::ContextMenuPolicy policy);
    // The typed text, or a null string when the box was not accepted.
    static QString getHiddenText(QWidget* parent, const QString& title, const QString& label, const QString& text);
    static void showTextReadOnly(QWidget* parent, const QString& title, const QString& label, const QString& text,
                                 bool withCopyButton);
    static KVInputDialog* giveKVInputDialogObjectForNonModalDialog(QWidget* parent);
    // Returns at once; the box deletes itself when it is closed.
    static void showMessageNonModal(const QString& title, const QString& text, KVInputDialog* box,
                                    const QString& buttonText, const KVErrorObj& error);
    static QString extendsErrorMessageByErrorObject(const QString& text, const KVErrorObj& error);

    void setTitle(const QString& title);
    void setLabelText(const QString& text);
    void setTicketNumber(const QString& ticket);
    void hideTextInput(bool hide);
    void setTextValue(const QString& text);
    QString textValue() const;
    void setReadOnly(bool readOnly);
    void setContextMenuPolicy(Qt::ContextMenuPolicy policy);
    void setYesButtonText(const QString& text);
    void setNoButtonText(const QString& text);
    void setCancelButtonText(const QString& text);
    void hideNoButton(bool hide);
    void hideCancelButton(bool hide);
    void showCopyButton(bool show);
    void addAdditionalWidget(QWidget* widget);
    int getResult() const;

    void setVisible(bool visible) override;

signals:
    void signalYesButtonClick();

public slots:
    void slotViewChanged();
    void yesButtonClicked();
    void noButtonClicked();
    void cancelButtonClicked();
    void copyButtonClicked();
    void on_labelTicket_linkActivated(const QString& link);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A box with the title, the text and the ticket row, no text field and
    // only the yes button.
    void prepare(const QString& title, const QString& text, const QString& ticket);
    int presentModally();

    Ui_KVInputDialog* m_pUi;
    int m_result;
    QString m_ticket;
    KVWindowDragger m_dragger;
};
