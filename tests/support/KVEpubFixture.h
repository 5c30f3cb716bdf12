#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An EPUB 3 book built in memory: chapters in reading order, each listed in
// the book's contents, and further files (images) beside them.
class KVEpubFixture
{
public:
    // How the book lists its contents: the EPUB 3 navigation document with
    // nested ordered or unordered lists, or an EPUB 2 NCX whose navigation
    // points carry no ids.
    enum class ContentsForm { NestedOrderedLists, NestedUnorderedLists, NavigationPointsWithoutIds };

    explicit KVEpubFixture(const QString& title);

    void setContentsForm(ContentsForm form);
    // body is XHTML inside <body>; head goes into <head>.
    void addChapter(const QString& title, const QString& body, const QString& head = QString());
    // A heading in the last chapter, listed in the contents below the chapter;
    // depth 1 hangs under the chapter, each further depth under the section before.
    void addSection(const QString& title, int depth);
    // path is relative to the book's content folder, e.g. "img/a.png".
    void addFile(const QString& path, const QByteArray& data, const QString& mediaType);
    // An entry of size zero bytes, deflated, whose headers claim declaredSize.
    void addZeroFile(const QString& path, qint64 size, qint64 declaredSize, const QString& mediaType);
    void leaveOutContainer();
    QByteArray build() const;

    // A small PNG picture of the given size.
    static QByteArray picture(int width, int height);
    // A book of size bytes at least: a stored picture of that size, then one
    // chapter showing text and the picture "own" of 40 x 30 pixels.
    static QByteArray ofSize(qint64 size, const QString& text);
    // A chapter showing text and entries of zeros, each of entrySize bytes
    // (whole megabytes), together past totalBound.
    static QByteArray unpackingPast(qint64 totalBound, qint64 entrySize, const QString& text);

private:
    struct Entry
    {
        QString path;
        QByteArray data;
        QString mediaType;
        // For entries given already deflated: the size and checksum the headers claim.
        qint64 declaredSize = -1;
        quint32 checksum = 0;
    };

    struct Section
    {
        QString title;
        int depth;
        QString anchor;
    };

    QString chapterDocument(int index) const;
    QString sectionList(int chapter) const;
    QString sectionPoints(int chapter) const;
    QString navigationPoints() const;
    QString contentsDocument() const;
    QString packageDocument() const;

    QString m_title;
    QList<QString> m_chapterTitles;
    QList<QString> m_chapterBodies;
    QList<QString> m_chapterHeads;
    QList<QList<Section>> m_chapterSections;
    QList<Entry> m_files;
    bool m_withContainer = true;
    ContentsForm m_contentsForm = ContentsForm::NestedOrderedLists;
};
