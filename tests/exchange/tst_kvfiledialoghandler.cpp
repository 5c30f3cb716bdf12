/*
 * Checks in which folder a file dialog opens and what it is told by the handler, without showing
 * one. A scripted presenter takes the place of the real dialogs for the life of a test, hands out
 * prepared file names and keeps the requests it receives. The start folder rows are lists of steps
 * run in order against one shared state, the static LastDirectories, so a step's expected folder
 * depends on the picks before it. That state outlives a test and is therefore emptied before each
 * row.
 */
#include <QDir>
#include <QTest>

#include "KVFileDialogHandler.h"
#include "KVFileDialogPresenter.h"
#include "KVTestMain.h"

namespace {

// Answers each file dialog with the next scripted file name ("" cancels) and
// records where it started.
class ScriptedFileDialogs : public KVFileDialogPresenter
{
public:
    // install() hands back the presenter it replaces, and the destructor puts that one back.
    // Nested instances must therefore go in reverse order of their creation, as locals do.
    ScriptedFileDialogs() : m_pPrevious(install(this)) {}
    ~ScriptedFileDialogs() override { install(m_pPrevious); }

    QString present(const Request& request) override
    {
        m_requests << request;
        // The filter arrives through a pointer, so its text is copied during the call; the
        // recorded request keeps just the pointer, which need not outlive the caller.
        m_selectedFilters << (request.selectedFilter ? *request.selectedFilter : QString());
        // A dialog beyond the scripted answers counts as cancelled.
        return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    }

    QStringList m_answers;
    QList<Request> m_requests;
    QStringList m_selectedFilters;

private:
    KVFileDialogPresenter* m_pPrevious;
};

struct Step
{
    // "open" or "save"
    QString mode;
    int kind;
    // Left empty, it leaves the choice of folder to the handler.
    QString startDirectory;
    // The file the user picks, "" for cancel.
    QString answer;
    // Where the dialog is expected to start; "~" is the home folder.
    QString expectedStart;
};

} // namespace

// Lets a QList<Step> travel through QVariant as a test column; the macro has to stand at global
// scope.
Q_DECLARE_METATYPE(Step)

class TestKVFileDialogHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startFolders_data();
    void startFolders();
    void requestCarriesCallersArguments();
};

void TestKVFileDialogHandler::init()
{
    // QTest calls init() before each data row too, so no row starts with folders remembered from
    // another.
    KVFileDialogHandler::LastDirectories.clear();
}

void TestKVFileDialogHandler::startFolders_data()
{
    QTest::addColumn<QList<Step>>("steps");

    const int importExport = KVFileDialogHandler::DIALOG_IMPORT_EXPORT;
    const int media = KVFileDialogHandler::DIALOG_MEDIA;
    const int legal = KVFileDialogHandler::DIALOG_LEGAL_DOCUMENT;
    QTest::newRow("home folder first") << QList<Step>{{"open", importExport, "", "", "~"},
                                                      {"save", legal, "", "", "~"}};
    QTest::newRow("a pick is remembered per kind")
        << QList<Step>{{"open", importExport, "", "/a/b/c.xml", "~"},
                       {"open", importExport, "", "", "/a/b"},
                       {"open", media, "", "", "~"}};
    // Picking /x/y.xml in the open dialog moves the shared folder from /a/b to /x, where the save
    // dialog then starts.
    QTest::newRow("open and save of one kind share the folder")
        << QList<Step>{{"save", importExport, "", "/a/b/export.xml", "~"},
                       {"open", importExport, "", "", "/a/b"},
                       {"open", importExport, "", "/x/y.xml", "/a/b"},
                       {"save", importExport, "", "", "/x"}};
    // The second step starts in /start/here although /a/b is remembered, and its pick makes /c/d
    // the media folder. The cancelled legal step in between leaves that untouched.
    QTest::newRow("a given start path wins and the pick is still remembered")
        << QList<Step>{{"open", media, "", "/a/b/bild.png", "~"},
                       {"open", media, "/start/here", "/c/d/ton.mp3", "/start/here"},
                       {"save", legal, "/work/AGB.txt", "", "/work/AGB.txt"},
                       {"open", media, "", "", "/c/d"}};
    QTest::newRow("cancel keeps the folder")
        << QList<Step>{{"open", importExport, "", "/a/b/c.xml", "~"},
                       {"save", importExport, "", "", "/a/b"},
                       {"open", importExport, "", "", "/a/b"}};
}

void TestKVFileDialogHandler::startFolders()
{
    QFETCH(QList<Step>, steps);

    ScriptedFileDialogs dialogs;
    for (const Step& step : steps) {
        // Replaces the whole script, so each step has exactly one answer, its own.
        dialogs.m_answers = QStringList{step.answer};
        const auto kind = KVFileDialogHandler::KVDialogType(step.kind);
        const QString chosen = step.mode == QLatin1String("open")
                                   ? KVFileDialogHandler::getOpenFileName(kind, QStringLiteral("Öffnen"),
                                                                          step.startDirectory, QString(), nullptr,
                                                                          QString(), {})
                                   : KVFileDialogHandler::getSaveFileName(kind, QStringLiteral("Speichern"),
                                                                          step.startDirectory, QString(), nullptr,
                                                                          QString(), {});
        QCOMPARE(chosen, step.answer);
        const QString expected = step.expectedStart == QLatin1String("~") ? QDir::homePath() : step.expectedStart;
        // The last request is the one this step has just caused.
        QCOMPARE(dialogs.m_requests.last().directory, expected);
    }
}

void TestKVFileDialogHandler::requestCarriesCallersArguments()
{
    ScriptedFileDialogs dialogs;
    QWidget parent;
    KVFileDialogHandler::getSaveFileName(KVFileDialogHandler::DIALOG_IMPORT_EXPORT, QStringLiteral("Export"),
                                         QString(), QStringLiteral("CSV (*.csv *.txt)"), &parent,
                                         QStringLiteral("*.csv"), QFileDialog::ReadOnly);
    const KVFileDialogPresenter::Request& request = dialogs.m_requests.first();
    QCOMPARE(request.mode, KVFileDialogPresenter::Mode::Save);
    QCOMPARE(request.caption, QStringLiteral("Export"));
    QCOMPARE(request.filter, QStringLiteral("CSV (*.csv *.txt)"));
    QCOMPARE(request.parent, &parent);
    QCOMPARE(request.options, QFileDialog::Options(QFileDialog::ReadOnly));
    QCOMPARE(dialogs.m_selectedFilters.first(), QStringLiteral("*.csv"));
}

KV_TEST_MAIN(TestKVFileDialogHandler)
#include "tst_kvfiledialoghandler.moc"
