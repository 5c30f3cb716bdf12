#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class KVFileCard;
class KVLesson;
class KVMyLessonsView;
class QProgressBar;

// The my-lessons page's import, export and print commands around the
// exchange dialogs and the printer: which target they get, the dimmed main
// window while they run, and the page brought up to date afterwards. Where
// an exchange dialog is not built yet, the command says so.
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

    void importContent();
    void importFromCsv();
    void startExport();
    void exportCategory();
    void printFilecards(KVLesson* lesson);

    CategoryChoice rememberCategoryChoice() const;
    // What follows an accepted import of an exchange file: the page reloaded
    // and the first new category chosen, else the one chosen before.
    void finishXmlImport(const CategoryChoice& before);
    // The option dialog before printing; true when accepted.
    static bool showOptionsDialog();
    // Depth first: the lesson's cards, then those of each sub-lesson and all
    // below it, when the option to print sub-lessons is on.
    static void buildListOfFilecardsToPrint(QList<KVFileCard*>& cards, KVLesson& lesson);

private:
    void showProgressOverlay();
    void endProgressOverlay();
    static void showMessage(qint64 titleId, const QString& text);

    KVMyLessonsView& m_page;
    QProgressBar* m_pProgressBar;
};
