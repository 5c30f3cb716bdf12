#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An EPUB 3 book built in memory: chapters in reading order, each listed in
// the book's contents, and further files (images) beside them.
class KVEpubFixture
{
public:
    explicit KVEpubFixture(const QString& title);

    // body is XHTML inside <body>; head goes into <head>.
    void addChapter(const QString& title, const QString& body, const QString& head = QString());
    // path is relative to the book's content folder, e.g. "img/a.png".
    void addFile(const QString& path, const QByteArray& data, const QString& mediaType);
    QByteArray build() const;

    // A small PNG picture of the given size.
    static QByteArray picture(int width, int height);

private:
    struct Entry
    {
        QString path;
        QByteArray data;
        QString mediaType;
    };

    QString chapterDocument(int index) const;
    QString contentsDocument() const;
    QString packageDocument() const;

    QString m_title;
    QList<QString> m_chapterTitles;
    QList<QString> m_chapterBodies;
    QList<QString> m_chapterHeads;
    QList<Entry> m_files;
};
