/*
 * Runs the open and save dialogs through run, which settles the start folder, lets the active
 * KVFileDialogPresenter ask the user and then remembers the folder of the chosen file. The folders
 * sit in LastDirectories, a static map with one entry per dialog kind, which both modes share: a
 * file saved under a kind also sets where that kind's next open dialog starts.
 */
#include "KVFileDialogHandler.h"

#include <QDir>
#include <QFileInfo>

QMap<KVFileDialogHandler::KVDialogType, QString> KVFileDialogHandler::LastDirectories;

QString KVFileDialogHandler::getOpenFileName(KVDialogType kind, QString caption, QString startDirectory,
                                             QString filter, QWidget* parent, QString selectedFilter,
                                             QFileDialog::Options options)
{
    return run(KVFileDialogPresenter::Mode::Open, kind, caption, startDirectory, filter, parent, selectedFilter,
               options);
}

QString KVFileDialogHandler::getSaveFileName(KVDialogType kind, QString caption, QString startDirectory,
                                             QString filter, QWidget* parent, QString selectedFilter,
                                             QFileDialog::Options options)
{
    return run(KVFileDialogPresenter::Mode::Save, kind, caption, startDirectory, filter, parent, selectedFilter,
               options);
}

QString KVFileDialogHandler::run(KVFileDialogPresenter::Mode mode, KVDialogType kind, const QString& caption,
                                 QString startDirectory, const QString& filter, QWidget* parent,
                                 QString selectedFilter, QFileDialog::Options options)
{
    setStartDirectory(startDirectory, kind);
    prepareNonNativeOptions(options);
    // The filter pointer refers to this function's own copy, so the caller isn't told which filter
    // the user picked.
    const QString fileName = KVFileDialogPresenter::active()->present(
        {mode, parent, caption, startDirectory, filter, &selectedFilter, options});
    saveLastDirectory(fileName, kind);
    return fileName;
}

void KVFileDialogHandler::setStartDirectory(QString& startDirectory, KVDialogType kind)
{
    if (!startDirectory.isEmpty())
        return;
    startDirectory = LastDirectories.value(kind);
    if (startDirectory.isEmpty())
        startDirectory = QDir::homePath();
}

void KVFileDialogHandler::saveLastDirectory(QString fileName, KVDialogType kind)
{
    // A cancelled dialog gives an empty name, which leaves the remembered folder as it was;
    // /a/b/cards.csv stores /a/b.
    if (fileName.isEmpty())
        return;
    const QString directory = QFileInfo(fileName).path();
    if (!directory.isEmpty())
        LastDirectories.insert(kind, directory);
}

void KVFileDialogHandler::prepareNonNativeOptions(QFileDialog::Options& options)
{
    Q_UNUSED(options)
}
