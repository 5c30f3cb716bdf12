#pragma once

#include <QDialog>
#include <QString>

#include "KVWindowDragger.h"

class KVLawProtectionDialogWebEnginePage;
class Ui_KVLawProtectionDialog;

// Shows one legal document under a title and lets the user save it as a
// text file or print it. Links in the document open in the system browser.
class KVLawProtectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KVLawProtectionDialog(QWidget* parent = nullptr);
    ~KVLawProtectionDialog() override;

    void setText(QString html);
    // Also the proposed file name when saving.
    void setTitle(QString title);
    // Empties the view; saving and printing still use the last text.
    void clear();
    void retranslateUi();

    static const char* const StyleSheetPath;

public slots:
    void slotSaveCurrentFile();
    void printCurrentFile();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QString plainDocumentText() const;
    bool writeTextFile(const QString& fileName, const QString& text, QString& failure) const;
    void reportSaveFailure(const QString& fileName, const QString& failure);
    void showFailure(qint64 titleId, const QString& text);

    Ui_KVLawProtectionDialog* m_pUi;
    QString m_documentText;
    KVWindowDragger m_dragger;
    KVLawProtectionDialogWebEnginePage* m_pPage;
};
