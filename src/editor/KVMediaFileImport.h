#pragma once

#include <QString>

#include "KVConnection.h"

class KVMediaService;
class KVTextEdit;

// Imports one audio or other media file into a card editor: refuses what a
// card cannot hold with a message, strips MP3 tags on a temporary copy,
// stores the file as a medium of the card and inserts its object.
class KVMediaFileImport
{
public:
    enum Outcome {
        Inserted,
        // Too large, or loading gave no medium: a drop goes on with its next file.
        NotInserted,
        // The user was told the file cannot be taken, or cancelled its copy: a drop ends.
        Refused
    };

    KVMediaFileImport(KVTextEdit* editor, const KVMediaService& service);
    Outcome run(QString path);

private:
    bool refusesKind(bool supported, KVConnection::KVMediaType kind) const;
    bool isTooLarge(const QString& path) const;
    Outcome storeAndInsert(const QString& path, KVConnection::KVMediaType kind);
    void removeTagFreeCopy(const QString& copyPath) const;
    void showMessage(QWidget* parent, qint64 titleId, qint64 textId) const;

    KVTextEdit* m_pEditor;
    const KVMediaService& m_service;
};
