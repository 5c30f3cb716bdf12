#pragma once

#include <QDialog>
#include <QString>

#include "KVConnection.h"
#include "KVWindowDragger.h"

class Ui_KVLegalsChangedDialog;

// Asks the user to accept changed legal documents: a link to each of the
// three documents and a box each for the terms and conditions and the
// privacy policy. OK closes the dialog only with both boxes ticked; the
// documents come from the local database.
class KVLegalsChangedDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KVLegalsChangedDialog(QWidget* parent = nullptr);
    ~KVLegalsChangedDialog() override;

    // Shows the dialog modally over parent (none: over the active window); true
    // when the user accepted both documents.
    static bool askUser(QWidget* parent = nullptr);

    bool legalsConfirmed() const;
    void clear();
    void retranslateUi();
    void initShadowEffect();
    void startDialogFor(const QString& text, const QString& title);

    static const char* const StyleSheetPath;

public slots:
    void accept() override;
    void slotGeneralAccountTermsAndConditionsRequested(QString link);
    void slotPrivacyPolicyRequested(QString link);
    void slotWithdrawalPolicyRequested(QString link);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void showStoredDocument(KVConnection::KVLegalDocumentType type, const QString& title);

    Ui_KVLegalsChangedDialog* m_pUi;
    KVWindowDragger m_dragger;
};
