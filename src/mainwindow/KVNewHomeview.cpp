/*
 * Fills the two columns of the home page, news and due cards, and runs the account check. For
 * news, startTimer() or the news timer asks the server for its maintenance state; the answer
 * either loads fresh news or falls back on the database, and both ways lead to fillNewsFromDB(),
 * which builds the rows. The account check compares a stored time with the clock and asks the
 * server only when that time is stale. The REST and error services are shared, so the slots for a
 * request are connected just before it and disconnected by its answer.
 */
#include "KVNewHomeview.h"

#include <QFontMetrics>
#include <QLocale>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QTimer>

#include "KVClock.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVErrorObj.h"
#include "KVErrorService.h"
#include "KVHomeStyle.h"
#include "KVHomeViewColumn.h"
#include "KVHomeviewContentWidget.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVNews.h"
#include "KVOptionController.h"
#include "KVRestfulCommunicationService.h"
#include "KVSettingsService.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/mainwindow-home.h"
#include "texts/mainwindow.h"
#include "ui_KVNewHomeview.h"

const char* const KVNewHomeview::LastValidationOption = "last_user_validation";

namespace {

const int NewsRefreshIntervalMs = 18000000;
// The timer ticks hourly, while a successful check stays fresh for 86400000 ms, 24 hours; a failed
// one is repeated at the next tick.
const int ValidationIntervalMs = 3600000;
const qint64 ValidationFreshMs = 86400000;
const int ShownNewsItems = 4;
const int DaysShown = 7;
const int ForbiddenStatus = 403;
// The news rows keep 30 pixels of the column's content area free.
const int NewsAreaMargin = 30;

// String-based connections compare signatures as text at run time, so the spelling must match the
// services' declarations, typedef names included.
const char* const ErrorSignal = SIGNAL(signalErrorOccured(ErrorObject*));
const char* const ValidationResultSignal = SIGNAL(signalValidateUserResult(KVHttpAttribute));
const char* const MaintenanceSignal = SIGNAL(signalMaintenanceModeReceived(bool));

KVRestfulCommunicationService* rest()
{
    return KVRestfulCommunicationService::instance();
}

QObject* errorService()
{
    return KVErrorService::getInstance();
}

qint64 now()
{
    return KVClock::instance()->currentMSecsSinceEpoch();
}

}

// Neither timer runs yet; startTimer() and startTimerValidateUser() set them going. The news
// column begins with the placeholder row.
KVNewHomeview::KVNewHomeview(QWidget* parent)
    : QWidget(parent)
    , m_pUi(new Ui_KVNewHomeview())
{
    m_pUi->setupUi(this);
    KVHomeStyle::applyHomeStyleSheet(this);
    setUpColumns();
    // This connection stays for the life of the page, unlike those of a single request, so each
    // finished news load refills the column.
    connect(rest(), SIGNAL(signalNewsLoaded()), this, SLOT(fillNewsFromDB()), Qt::UniqueConnection);
    m_pNewsTimer = new QTimer(this);
    m_pNewsTimer->setInterval(NewsRefreshIntervalMs);
    connect(m_pNewsTimer, SIGNAL(timeout()), this, SLOT(slotLoadNewsAgain()), Qt::UniqueConnection);
    initializeDummyNewsitem();
    m_pValidationTimer = new QTimer(this);
    m_pValidationTimer->setInterval(ValidationIntervalMs);
    connect(m_pValidationTimer, SIGNAL(timeout()), this, SLOT(slotValidateUser()));
}

KVNewHomeview::~KVNewHomeview()
{
    delete m_pUi;
    delete m_pValidationTimer;
}

void KVNewHomeview::setUpColumns()
{
    m_pNewsColumn = new KVHomeViewColumn(KVLanguageText::ui(KVTextId::HomeNewsCaption),
                                         KVLanguageText::ui(KVTextId::HomeNewsButton), this);
    m_pTodoColumn = new KVHomeViewColumn(KVLanguageText::ui(KVTextId::HomeTodoCaption),
                                         KVLanguageText::ui(KVTextId::HomeTodoButton), this);
    const QString learnNormal = QStringLiteral(":/images/recources/img/assets/homescreen/lernen_inactive-123x111.png");
    m_pNewsColumn->setButtonImagePaths(
        QStringLiteral(":/images/recources/img/assets/homescreen/lernen_active-123x111.png"), learnNormal);
    m_pNewsColumn->initButtonImage(learnNormal);
    m_pTodoColumn->setButtonImagePaths(QStringLiteral(":/images/editOrange"), QStringLiteral(":/images/editGrey"));
    m_pTodoColumn->initButtonImage(QStringLiteral(":/images/editGrey"));
    m_pTodoColumn->retranslateTooltipTodo();
    m_pNewsColumn->setCaptionImage(QStringLiteral(":/images/recources/img/assets/homescreen/icon_news.png"));
    m_pTodoColumn->setCaptionImage(QStringLiteral(":/images/todoIcon.png"));
    m_pUi->horizontalLayout_3->addWidget(m_pNewsColumn);
    m_pUi->horizontalLayout_3->addWidget(m_pTodoColumn);
    m_pUi->horizontalLayout_3->setAlignment(Qt::AlignTop);
    // The news column's button asks for learning, the to-do column's for the my-lessons page.
    connect(m_pNewsColumn, SIGNAL(signalButtonPressed()), this, SIGNAL(signalLearningRequested()));
    connect(m_pTodoColumn, SIGNAL(signalButtonPressed()), this, SIGNAL(signalMylessonsviewRequested()));
}

KVHomeViewColumn* KVNewHomeview::newsColumn() const
{
    return m_pNewsColumn;
}

KVHomeViewColumn* KVNewHomeview::todoColumn() const
{
    return m_pTodoColumn;
}

QTimer* KVNewHomeview::newsTimer() const
{
    return m_pNewsTimer;
}

QTimer* KVNewHomeview::validationTimer() const
{
    return m_pValidationTimer;
}

// The rows keep their texts until fillNewsFromDB() and loadTodoItems() run again.
void KVNewHomeview::retranslateUi()
{
    m_pNewsColumn->setCaption(KVLanguageText::ui(KVTextId::HomeNewsCaption));
    m_pNewsColumn->setButtonText(KVLanguageText::ui(KVTextId::HomeNewsButton));
    m_pTodoColumn->setCaption(KVLanguageText::ui(KVTextId::HomeTodoCaption));
    m_pTodoColumn->setButtonText(KVLanguageText::ui(KVTextId::HomeTodoButton));
    m_pTodoColumn->retranslateTooltipTodo();
}

void KVNewHomeview::initializeDummyNewsitem()
{
    m_pNewsColumn->clear();
    auto* item = new KVHomeviewContentWidget(m_pNewsColumn, QString(), KVLanguageText::sys(KVTextId::HomeNoNews));
    item->alignBodyCenter();
    item->setAsDummyItem();
    item->setMode(KVHomeviewContentWidget::ContentModeNews);
    item->setStyleSheet(QStringLiteral("font-size:50px;color:lightgray;"));
    m_pNewsColumn->addContentWidget(item);
}

void KVNewHomeview::clearNewsView()
{
    m_pNewsColumn->clear();
}

// The first timeout comes only after a whole interval, so the column is filled at once from the
// database and the server is asked right after. The fill must come first: it disconnects
// slotHandleError(), which slotLoadNewsAgain() connects for its request.
void KVNewHomeview::startTimer()
{
    m_pNewsTimer->start();
    fillNewsFromDB();
    slotLoadNewsAgain();
}

void KVNewHomeview::stopTimer()
{
    m_pNewsTimer->stop();
}

void KVNewHomeview::startTimerValidateUser()
{
    m_pValidationTimer->start();
}

void KVNewHomeview::stopTimerValidateUser()
{
    m_pValidationTimer->stop();
}

// ---- News ----

void KVNewHomeview::slotLoadNewsAgain()
{
    // A refresh would pull the rows from under an open popup; this one is skipped.
    if (m_pNewsColumn->newspopupIsVisible())
        return;
    // Connected before the request so that no answer is missed; Qt::UniqueConnection keeps a
    // repeated call from doubling the slots.
    connect(rest(), MaintenanceSignal, this, SLOT(slotServerMaintenanceModeReceived(bool)), Qt::UniqueConnection);
    connect(errorService(), ErrorSignal, this, SLOT(slotHandleError(ErrorObject*)), Qt::UniqueConnection);
    rest()->isServerInMaintenanceMode();
}

void KVNewHomeview::disconnectNewsRefresh()
{
    disconnect(rest(), MaintenanceSignal, this, SLOT(slotServerMaintenanceModeReceived(bool)));
    disconnect(errorService(), ErrorSignal, this, SLOT(slotHandleError(ErrorObject*)));
}

void KVNewHomeview::slotServerMaintenanceModeReceived(bool maintenance)
{
    disconnectNewsRefresh();
    if (maintenance)
        fillNewsFromDB();
    else
        rest()->loadAllNews();
}

void KVNewHomeview::slotHandleError(ErrorObject* error)
{
    disconnectNewsRefresh();
    error->setHandledBy(QStringLiteral("KVNewHomeview"), QStringLiteral("slotHandleError"), true);
    fillNewsFromDB();
}

void KVNewHomeview::fillNewsFromDB()
{
    disconnect(errorService(), ErrorSignal, this, SLOT(slotHandleError(ErrorObject*)));
    // Checked again, since a popup may have been opened between the request and its answer.
    if (m_pNewsColumn->newspopupIsVisible())
        return;
    QList<KVNews> news;
    KVDatabase* database = KVDatabaseFactory::getInstance()->getDatabase();
    // No database, a failed load and an empty list all end in the placeholder, so the division by
    // shown below never meets a zero.
    if (!database || !database->loadAllNewsItems(news, KVSettingsService::getProgramLanguage()) || news.isEmpty()) {
        initializeDummyNewsitem();
        return;
    }
    m_pNewsColumn->clear();
    const int shown = qMin(news.size(), ShownNewsItems);
    // The rows share the height evenly: a content height of 430 with four items gives (430 - 30) /
    // 4 = 100 pixels each.
    const int heightBudget = (m_pNewsColumn->getContentWidgetSize().height() - NewsAreaMargin) / shown;
    for (int index = 0; index < shown; ++index)
        addNewsItem(news.at(index), heightBudget, news.size());
}

// Measures title and body as single lines, works out how many body lines fit below the wrapped
// title and cuts the body to that length.
void KVNewHomeview::addNewsItem(const KVNews& news, int heightBudget, int itemCount)
{
    auto* item = new KVHomeviewContentWidget(m_pNewsColumn, QString(), QString());
    const QString plainBody = QTextDocumentFragment::fromHtml(news.getNewsBody()).toPlainText();
    const QString title = news.getNewsTitleWithDate();
    const QSize contentSize = m_pNewsColumn->getContentWidgetSize();
    const int width = contentSize.width() - NewsAreaMargin;
    const QSize bodySize = QFontMetrics(item->getBodyFont()).size(Qt::TextSingleLine, plainBody);
    const QSize titleSize = QFontMetrics(item->getTitleFont()).size(Qt::TextSingleLine, title);
    // Adding one before truncating rounds up: a title of 250 pixels in a width of 200 gives
    // int(2.25) = 2 lines.
    const int titleLines = int(titleSize.width() / double(width) + 1);
    const int remainingHeight = qMax(1, heightBudget - titleSize.height() * titleLines);
    // With a budget of 100, two title lines of 20 and a body line of 15, 60 pixels remain and 4
    // lines fit.
    int bodyLines = int(remainingHeight / double(bodySize.height()));
    // A body narrower than the column gets one line. A longer one gives up three lines when it is
    // the sole news item, otherwise two: the 4 lines become 2, and at a width of 200 the teaser
    // may run to 400 pixels.
    if (bodySize.width() < contentSize.width())
        bodyLines = 1;
    else
        bodyLines -= itemCount == 1 ? 3 : 2;
    item->initTitleLabel(title);
    item->initBodyLabel(teaser(plainBody, item->getBodyFont(), bodyLines * width));
    item->setFullNewsText(news.getNewsBody());
    item->setNewsTitle(title);
    item->setMode(KVHomeviewContentWidget::ContentModeNews);
    item->setStyleMode(QStringLiteral("news"));
    m_pNewsColumn->addContentWidget(item);
}

QString KVNewHomeview::teaser(const QString& plainBody, const QFont& bodyFont, int elideWidth)
{
    QString oneLine = plainBody;
    oneLine.replace(QRegularExpression(QStringLiteral("([\n])")), QStringLiteral(" "));
    const QString elided = QFontMetrics(bodyFont).elidedText(oneLine, Qt::ElideRight, elideWidth, 0);
    // The last word may be cut by the ellipsis: it goes.
    QStringList words = elided.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    // KeepEmptyParts makes split() return at least one part even for an empty text, so
    // removeLast() has something to remove.
    words.removeLast();
    // A text of one word would vanish with that removal; it is put back, so "Hello" becomes
    // "Hello...".
    if (words.isEmpty() && !elided.isEmpty())
        words.append(elided);
    QString text;
    for (const QString& word : qAsConst(words))
        text += QLatin1Char(' ') + word;
    // Each word was added with a blank before it, and trimmed() takes off the leading one: the
    // words "one" and "two" end as "one two...".
    return (text + QStringLiteral("...")).trimmed();
}

// ---- To-do column ----

QString KVNewHomeview::dateSuffix(const QDate& date)
{
    const QString month = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    const bool english = KVSettingsService::programLocale().language() == QLocale::English;
    const QString pattern = english ? QStringLiteral(", %1-%2:") : QStringLiteral(", %1.%2:");
    return pattern.arg(date.day()).arg(month);
}

// The label depends on dayIndex alone, which must count from today; from 2 on it is the weekday's
// name in the program's locale.
QString KVNewHomeview::todoTitle(const QDate& day, int dayIndex)
{
    QString dayLabel;
    if (dayIndex == 0)
        dayLabel = KVLanguageText::ui(KVTextId::HomeToday);
    else if (dayIndex == 1)
        dayLabel = KVLanguageText::ui(KVTextId::HomeTomorrow);
    else
        dayLabel = KVSettingsService::programLocale().dayName(day.dayOfWeek(), QLocale::LongFormat);
    return dayLabel + dateSuffix(day);
}

void KVNewHomeview::createTodoRows()
{
    m_pTodoColumn->clear();
    m_pTodoColumn->setAlternatingRowColors(true);
    for (int dayIndex = 0; dayIndex < DaysShown; ++dayIndex) {
        auto* item = new KVHomeviewContentWidget(nullptr, QString(), QString());
        item->setMode(KVHomeviewContentWidget::ContentModeTodo);
        item->setStyleMode(QStringLiteral("todo"));
        m_pTodoColumn->addContentWidget(item);
    }
}

// The seven rows are made once; every entry of the page sets their texts.
void KVNewHomeview::loadTodoItems()
{
    QMap<QDate, int> cardsDue;
    if (KVDatabase* database = KVDatabaseFactory::getInstance()->getDatabase())
        database->loadCountCardsToLearnForWeekHomeview(cardsDue);
    const QDate today = KVClock::instance()->currentDateLocal();
    // Rows are rebuilt only when their number is off. The list is fetched after that, since a
    // rebuild replaces the rows.
    if (m_pTodoColumn->rows().size() != DaysShown)
        createTodoRows();
    const QList<KVHomeviewContentWidget*> rows = m_pTodoColumn->rows();
    for (int dayIndex = 0; dayIndex < DaysShown; ++dayIndex) {
        const QDate day = today.addDays(dayIndex);
        rows.at(dayIndex)->initTitleLabel(todoTitle(day, dayIndex));
        // A day missing from the map counts as 0, as do all days without a database; only exactly
        // 1 takes the singular text.
        const int due = cardsDue.value(day, 0);
        rows.at(dayIndex)->initBodyLabel(
            KVLanguageText::ui(due == 1 ? KVTextId::HomeDueCountOne : KVTextId::HomeDueCount).arg(due));
    }
}

// ---- Welcome ----

void KVNewHomeview::setUsername(const QString& name)
{
    // The argument is ignored: the name comes from the current user, so one must be signed in. The
    // first name is shown only when the last name is known too, otherwise getName().
    Q_UNUSED(name)
    const KVUser* user = KVUserController::instance()->getCurrentUser();
    QString firstName;
    QString lastName;
    user->getFirstAndLastName(firstName, lastName);
    setWelcomeLabelName(!firstName.isEmpty() && !lastName.isEmpty() ? firstName : user->getName());
}

void KVNewHomeview::setWelcomeLabelName(const QString& name)
{
    QString shown = name;
    // A name with an @ keeps its spelling, while "anna" becomes "Anna"; the test for emptiness
    // guards the access to the first character.
    if (!shown.isEmpty() && !shown.contains(QLatin1Char('@')))
        shown[0] = shown.at(0).toUpper();
    m_pUi->welcomeLabel->setText(KVLanguageText::ui(KVTextId::HomeWelcome).arg(shown));
}

// ---- Validation ----

bool KVNewHomeview::userHasBeenValidatedToday() const
{
    // The window is 24 hours from the last success, not the calendar day: a check stored as 1000
    // is fresh up to 86400999.
    QString stored;
    KVOptionController::getOptionkey(QString::fromLatin1(LastValidationOption), stored);
    // An empty or non-numeric option gives 0, which lies far in the past and so counts as not
    // validated.
    const qint64 validatedAt = stored.toLongLong();
    const qint64 current = now();
    // A time ahead of now comes from a device whose clock runs fast: not fresh.
    return validatedAt <= current && current < validatedAt + ValidationFreshMs;
}

// resultSlot must be one of the two slots that disconnectValidation() removes, or the connection
// would outlive its answer.
void KVNewHomeview::sendValidation(const char* resultSlot)
{
    connect(rest(), ValidationResultSignal, this, resultSlot, Qt::UniqueConnection);
    connect(errorService(), ErrorSignal, this, SLOT(slotHandleValidationError(ErrorObject*)), Qt::UniqueConnection);
    rest()->validateUser();
}

void KVNewHomeview::disconnectValidation()
{
    disconnect(rest(), ValidationResultSignal, this, SLOT(slotValidateUserResult(KVHttpAttribute)));
    disconnect(rest(), ValidationResultSignal, this, SLOT(slotPreSyncValidationResult(KVHttpAttribute)));
    disconnect(errorService(), ErrorSignal, this, SLOT(slotHandleValidationError(ErrorObject*)));
}

void KVNewHomeview::storeValidationTime()
{
    KVOptionController::setOptionkey(QString::fromLatin1(LastValidationOption), QString::number(now()));
}

void KVNewHomeview::slotValidateUser()
{
    if (userHasBeenValidatedToday())
        return;
    sendValidation(SLOT(slotValidateUserResult(KVHttpAttribute)));
}

// Emits startPostValidationSync() at once when the last check is fresh, otherwise only after the
// server's result; an error does not emit it.
void KVNewHomeview::slotPreSyncValidation()
{
    if (userHasBeenValidatedToday()) {
        emit startPostValidationSync();
        return;
    }
    sendValidation(SLOT(slotPreSyncValidationResult(KVHttpAttribute)));
}

// A 403 comes as an error, so every result counts as success.
void KVNewHomeview::slotValidateUserResult(KVHttpAttribute status)
{
    // The connections go first, so a later result that this page did not ask for does not renew
    // the stored time.
    Q_UNUSED(status)
    disconnectValidation();
    storeValidationTime();
}

void KVNewHomeview::slotPreSyncValidationResult(KVHttpAttribute status)
{
    // The time is stored before the signal goes out, so a receiver that asks again finds the check
    // fresh.
    slotValidateUserResult(status);
    emit startPostValidationSync();
}

void KVNewHomeview::slotHandleValidationError(ErrorObject* error)
{
    disconnectValidation();
    error->setHandledBy(QStringLiteral("KVNewHomeview"), QStringLiteral("slotHandleValidationError"), true);
    // Only a 403 leads to signing out. After other errors no time has been stored, so the next
    // tick of the running timer asks again.
    if (error->getErrorCode() != ForbiddenStatus)
        return;
    KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::HomeValidationFailedTitle),
                               KVLanguageText::ui(KVTextId::HomeValidationFailedText),
                               KVLanguageText::ui(KVTextId::HomeValidationFailedButton), KVErrorObj());
    emit signalSignOutValidationFailed();
}
