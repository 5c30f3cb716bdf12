#pragma once

#include <QFileDialog>
#include <QMap>
#include <QObject>
#include <QString>

#include "KVFileDialogPresenter.h"

// The program's open and save file dialogs. Each kind of dialog starts where
// the last file of its kind was chosen, for as long as the program runs, and
// in the home folder otherwise.
class KVFileDialogHandler : public QObject
{
    Q_OBJECT

public:
    enum KVDialogType : int {
        DIALOG_IMPORT_EXPORT = 0,
        DIALOG_MEDIA = 1,
        DIALOG_LEGAL_DOCUMENT = 2
    };

    static QString getOpenFileName(KVDialogType kind, QString caption, QString startDirectory, QString filter,
                                   QWidget* parent, QString selectedFilter, QFileDialog::Options options);
    static QString getSaveFileName(KVDialogType kind, QString caption, QString startDirectory, QString filter,
                                   QWidget* parent, QString selectedFilter, QFileDialog::Options options);

    // Fills an empty start directory with the remembered one or the home folder.
    static void setStartDirectory(QString& startDirectory, KVDialogType kind);
    static void saveLastDirectory(QString fileName, KVDialogType kind);
    // The platform dialogs serve on every system this program runs on.
    static void prepareNonNativeOptions(QFileDialog::Options& options);

    static QMap<KVDialogType, QString> LastDirectories;

private:
    KVFileDialogHandler() = delete;

    static QString run(KVFileDialogPresenter::Mode mode, KVDialogType kind, const QString& caption,
                       QString startDirectory, const QString& filter, QWidget* parent, QString selectedFilter,
                       QFileDialog::Options options);
};
