#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class KVFileCard;
class KVLesson;
class KVMyLessonsView;
class KVXMLExportDialog;
class KVXMLImportDialog;
class QProgressBar;

// The my-lessons page's import, export and print commands around the
// exchange dialogs and the printer: which target they get, the dimmed main
// window while they run, and the page brought up to date afterwards. The
// import dialog is made with the page and reused; each export has a dialog of
// its own.
class KVLessonExchangeCommands : public QObject
{
    Q_OBJECT

public:
    // The category chooser before an import, to find a category it created.
    struct CategoryChoice
    {
        int index = 0;
        QStringList titles;
    };

    explicit KVLessonExchangeCommands(KVMyLessonsView& page);
    ~KVLessonExchangeCommands() override;

    KVXMLImportDialog* importDialog() const;

    void importContent();
    void importFromCsv();
    void startExport();
    void exportCategory();
    void printFilecards(KVLesson* lesson);

    // Hands the current category and lesson to the import dialog and runs it.
    int setUpXMLImportDialog();
    CategoryChoice rememberCategoryChoice() const;
    // What follows an accepted import of an exchange file: the page reloaded
    // and the first new category chosen, else the one chosen before.
    void finishXmlImport(const CategoryChoice& before, const QString& leftOutNote = QString());
    // The option dialog before printing; true when accepted.
    static bool showOptionsDialog();
    // Depth first: the lesson's cards, then those of each sub-lesson and all
    // below it, when the option to print sub-lessons is on.
    // The cards to print; those whose sides cannot be read are named in unreadable.
    static void buildListOfFilecardsToPrint(QList<KVFileCard*>& cards, KVLesson& lesson, QStringList& unreadable);

private:
    void showProgressOverlay();
    static void showMessage(qint64 titleId, const QString& text);
    static void showFailure(const QString& message);
    static QString withNote(const QString& message, const QString& note);

    KVMyLessonsView& m_page;
    QProgressBar* m_pProgressBar;
    KVXMLImportDialog* m_pXMLImportDialog;
    KVXMLExportDialog* m_pXMLExportDialog = nullptr;
};
