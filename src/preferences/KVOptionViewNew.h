#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <QVector>
#include <QWidget>

#include "KVErrorObj.h"

class QLineEdit;
class KVShareDialog;
class Ui_KVOptionViewNew;

// Page 5 of the main window: the signed-in user's default card font, the
// switches of the learn view and the parameters of the three learning
// methods, each stored as an option of the user's database as soon as the user
// changes it. Loading shows the stored options and writes none of them back,
// except where a stored set is invalid and repaired.
class KVOptionViewNew : public QWidget
{
    Q_OBJECT

public:
    explicit KVOptionViewNew(QWidget* parent = nullptr);
    ~KVOptionViewNew() override;

    void loadQuotaStatistic();
    // Takes the sum of the six probability fields and gives back the new one.
    void fixProbabilities(int& sum);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The form's widgets.
    Ui_KVOptionViewNew* form() const;

signals:
    void signalImportWizardDone();
    void signalEditViewNeedsReload();
    void signalFontChanged();

public slots:
    void retranslateUi();
    void slotLoadAllOptions();
    void slotNumberOfCardsADayChanged();
    void slotLoadFontName();
    void slotFontNameChanged(QFont fontName);
    void slotLoadFontSize();
    void slotFontSizeChanged(float fontSize);
    void slotImportWizard();
    void slotLoadNumberOfCardsInASession();
    void slotNumberOfCardsInASessionChanged();
    void slotLoadNumberOfCardsADay();
    void slotLoadProbabilities();
    void slotApplyProbabilities();
    void slotSetDefaultProbabilities();
    void slotLoadDays();
    void slotStoreDays();
    void slotSetDefaultDays();
    void slotLoadSequenceOrder();
    void slotStoreSequenceOrder();
    void slotLoadAutoUpdate();
    void slotStoreAutoUpdate();
    void updateStackedWidgetSize();
    void fixDemoTextHeight();
    void slotAutoStartCheckboxToggled(bool checked);
    void on_pushButtonChangePassword_clicked();
    void slotServerMaintenanceReceived(bool isMaintenance);
    void slotNetworkErrorOccured(ErrorObject* error_obj);
    void slotLoadTwistedQAState();
    void slotTwistQAToggled(bool checked);
    void slotLoadAlwaysShowCribState();
    void slotShowCribToggled(bool checked);
    // The widgets still show the signed-out user's options: the home page's
    // store of the cards per day waits for the next load.
    void slotUserSignedOut();

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    // The combo box also changes its font on its own, when the font database
    // changes: only the user's choice is stored.
    void slotFontNameChosen();

private:
    void connectWidgets();
    void setValidators();
    void showFontSample(const QString& sample);
    void hideForGood();
    void translateLabels();
    void fixButtonSizes();
    void placeButtonColumns();
    void setBoxCaptions();
    static QString explanationOf(const QString& labelName);

    // The stored text of an option, "" when it is not stored.
    QString storedText(qint64 keyId) const;
    // Stores only a value that differs from the stored text.
    void storeChanged(qint64 keyId, const QString& value);
    // Up to the first box not stored; the others stay 0.
    QVector<int> storedBoxValues(qint64 keyPatternId) const;
    void storeProbabilities(const QVector<int>& values);
    void storeIntervals(const QVector<int>& days);
    void rememberBoxValues(qint64 keyPatternId, const QVector<int>& values);

    static QVector<int> fieldValues(const QVector<QLineEdit*>& fields);
    static void showValues(const QVector<QLineEdit*>& fields, const QVector<int>& values);
    void showNotice(qint64 textId);
    // The demo field follows the stored font; true when it changed.
    bool showStoredFont();
    void endPasswordWait();

    Ui_KVOptionViewNew* ui;
    QVector<QLineEdit*> m_durationLineEdits;
    QVector<QLineEdit*> m_probabilityLineEdits;
    KVShareDialog* m_pWaitDialog = nullptr;
    bool m_optionsLoaded = false;
    // While all options load: every stored option, read at once.
    bool m_loadingAll = false;
    QHash<QString, QString> m_loadingOptions;
};
