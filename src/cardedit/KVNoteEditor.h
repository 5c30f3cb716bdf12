#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include "KVFilecardUserdataNote.h"
#include "KVWholeOwner.h"

class KVFileCard;
class KVNotePage;
class QPropertyAnimation;
class QSizeGrip;
class QUrl;
class Ui_KVNoteEditor;

// The frameless window in which the user writes the personal note of a card:
// an editable page and a row of buttons. It edits the first note of the card
// and stores it only when the page reads back something new or it was deleted.
class KVNoteEditor : public QDialog
{
    Q_OBJECT

public:
    explicit KVNoteEditor(QWidget* parent);
    ~KVNoteEditor() override;

    void setCurrentFilecard(KVFileCard* card);
    void saveChanges();
    void clear();
    KVFilecardUserdataNote* getCurrentFilecardNotice() const;
    void insertLink(const QString& url);
    void retranslateUi();
    void storeCurrentNotice();

    Ui_KVNoteEditor* form() const;

    // What the page shows for a note without text.
    static const QString DefaultNotePage;

signals:
    void signalNoticeEditorFinished(KVFilecardUserdataNote* note);

public slots:
    void show();
    void slotRemoveNotice();
    void slotHideNotice();
    void slotOpenLink(QUrl url);
    void slotHideAnimationFinished();
    void slotShowLinkInput();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void initUIObjects();
    void initLayout();
    void initConnections();
    void loadPageAndWait(const QString& html);
    // False, with the user told why, when the note could not be stored.
    static bool storeReadBackPage(const QString& page, KVFilecardUserdataNote* note, KVNoteEditor* editor);
    void stayOpen();
    void finishSaving();
    static bool storeNote(KVFilecardUserdataNote* note);
    bool storeOrMarkUnstored(KVFilecardUserdataNote* note);
    static QString readStyleSheet();
    static QString completeLinkAddress(const QString& address);

    Ui_KVNoteEditor* ui;
    QSizeGrip* m_pSizeGrip = nullptr;
    KVNotePage* m_pPage = nullptr;
    QPointer<KVFilecardUserdataNote> m_pCurrentNote;
    // The notes whose last store failed.
    QList<QPointer<KVFilecardUserdataNote>> m_unstoredNotes;
    KVFileCard* m_pCurrentCard = nullptr;
    QPropertyAnimation* m_pShowAnimation;
    QPropertyAnimation* m_pHideAnimation;
    bool m_linkInputOpen = false;
    // Last: what the page answers late finds no editor that is going.
    KVWholeOwner<KVNoteEditor> m_whole{this};
};
