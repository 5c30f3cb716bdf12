#pragma once

#include <QWidget>

#include "KVServiceAccessor.h"

class KVErrorObj;
class KVHomeViewColumn;
class KVNews;
class KVHomeviewContentWidget;
class QTimer;
class Ui_KVNewHomeview;
typedef KVErrorObj ErrorObject;

// The home page, page 0 of the main window: it greets the signed-in user,
// shows the latest news and the cards due on each of the next seven days,
// and checks once a day with the server that the account is still valid.
class KVNewHomeview : public QWidget
{
    Q_OBJECT

public:
    explicit KVNewHomeview(QWidget* parent = nullptr);
    ~KVNewHomeview() override;

    void initializeDummyNewsitem();
    void startTimer();
    void stopTimer();
    void startTimerValidateUser();
    void stopTimerValidateUser();
    void setUsername(const QString& name);
    void setWelcomeLabelName(const QString& name);
    void loadTodoItems();
    void clearNewsView();
    bool userHasBeenValidatedToday() const;

    KVHomeViewColumn* newsColumn() const;
    KVHomeViewColumn* todoColumn() const;
    QTimer* newsTimer() const;
    QTimer* validationTimer() const;

    // ", 5.03:" after the day's name; the English form uses "-".
    static QString dateSuffix(const QDate& date);
    // The news body shortened to what fits into lines of the given width.
    static QString teaser(const QString& plainBody, const QFont& bodyFont, int elideWidth);

    static const char* const LastValidationOption;

signals:
    void signalLearningRequested();
    void signalMylessonsviewRequested();
    void signalSignOutValidationFailed();
    void startPostValidationSync();

public slots:
    void retranslateUi();
    void slotLoadNewsAgain();
    void fillNewsFromDB();
    void slotValidateUser();
    void slotPreSyncValidation();
    void slotHandleError(ErrorObject* error);
    void slotHandleValidationError(ErrorObject* error);
    void slotServerMaintenanceModeReceived(bool maintenance);
    void slotValidateUserResult(KVHttpAttribute status);
    void slotPreSyncValidationResult(KVHttpAttribute status);

private:
    void setUpColumns();
    void disconnectNewsRefresh();
    void sendValidation(const char* resultSlot);
    void disconnectValidation();
    void storeValidationTime();
    void addNewsItem(const KVNews& news, int heightBudget, int itemCount);
    void createTodoRows();
    static QString todoTitle(const QDate& day, int dayIndex);

    Ui_KVNewHomeview* m_pUi;
    KVHomeViewColumn* m_pNewsColumn = nullptr;
    KVHomeViewColumn* m_pTodoColumn = nullptr;
    QTimer* m_pNewsTimer = nullptr;
    QTimer* m_pValidationTimer = nullptr;
};
