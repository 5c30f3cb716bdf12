#pragma once

#include <QObject>
#include <QString>

#include "KVErrorObj.h"

class KVLesson;
class KVShareDialog;
class QAction;
class QUrl;
class QWidget;

// The my-lessons page's sharing of the current lesson: it asks the server for
// a share token only for a lesson stored there without unsynchronised changes,
// waits behind a dimmed window, and hands the token to the mail program, the
// browser or a read-only field.
class KVLessonSharing : public QObject
{
    Q_OBJECT

public:
    enum ShareTarget : int {
        NoShare = 0,
        ShareToFacebook = 1,
        ShareToEmail = 2,
        ShareLinkOnly = 3
    };

    explicit KVLessonSharing(QWidget& page);
    ~KVLessonSharing() override;

    int shareTarget() const;
    // The lesson, all its cards (deleted ones too) and every lesson below it
    // carry a server id and no unsynchronised change; read from the database.
    static bool isAllowedToShare(const KVLesson* lesson);
    static QUrl facebookAddress(const QString& token, const QString& title, const QString& language);
    static QUrl emailAddress(const QString& token, const QString& title);

public slots:
    void slotShareLesson(QAction* action);
    void slotReceivedLessonToken(QString token);
    void slotReceivingLessonTokenFailed(ErrorObject* error_obj);
    void slotLessonShareFailed(ErrorObject* error_obj);

private:
    static bool isAllowedToShare(int lessonId);
    void showWaitDialog();
    void endWaiting();
    void connectRequest();
    void disconnectRequest();
    void disconnectErrorHandlers();
    void showMessage(qint64 titleId, const QString& text);
    // The reply's refusal text, empty for a usable token.
    static QString refusalOf(const QString& token);
    void shareToFacebook(const QString& token, KVLesson* lesson);
    void shareToEmail(const QString& token, KVLesson* lesson);
    void shareLinkOnly(const QString& token);

    QWidget& m_page;
    int m_iShareTarget = NoShare;
    KVShareDialog* m_pShareDialog = nullptr;
};
