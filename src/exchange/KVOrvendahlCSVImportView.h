#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include "KVLesson.h"
#include "KVTranslucentDialog.h"

class KVCategory;
class KVException;
class KVSystemRegistryDAO;
class Ui_KVOrvendahlCSVImportView;

// The dialog that imports a CSV card file as a new lesson of a category. It
// keeps the reading options of each user in the public settings and shows the
// importer's outcome: a message of its own for a failure, the result dialog
// for a finished import.
class KVOrvendahlCSVImportView : public KVTranslucentDialog
{
    Q_OBJECT

public:
    KVOrvendahlCSVImportView(KVCategory& category, const QString& lessonName, const QString& filePath,
                             QWidget* parent = nullptr);
    ~KVOrvendahlCSVImportView() override;

    void initializeWith(KVCategory& category, const QString& lessonName, const QString& filePath);
    // The chosen path; empty when the user cancelled.
    static QString openCSVFile();

signals:
    void signalImportComplete(const KVLesson* lesson);

public slots:
    void slotFileDropped(const QString& filename);
    void slotImportComplete(const KVLesson* lesson, const QStringList& report);
    void pushButtonStartConvert();
    void on_lineEditLessonName_textEdited(const QString& text);
    void on_lineEditCustomDelimiter_textEdited(const QString& text);
    void slotSelfDelimiterToggled(bool checked);

private:
    void retranslateUI();
    void orvendahlLoadSettings();
    void orvendahlStoreSettings();
    void chooseFontFamily(const QString& family);
    // "Users/<profile id>/", or empty when the user has no profile group.
    static QString settingsPrefix();
    static KVSystemRegistryDAO* publicSettings();
    bool chosenDelimiter(QChar& delimiter) const;
    int delimiterSelection() const;
    void runImport(const QChar& delimiter);
    static void showMessage(const QString& title, const QString& text);
    static void showFailure(const KVException& exception, qint64 line);

    Ui_KVOrvendahlCSVImportView* m_pUi;
    KVCategory* m_pTargetCategory = nullptr;
    const KVLesson* m_pImportedLesson = nullptr;
    QFile m_file;
    QString m_defaultLessonName;
};
