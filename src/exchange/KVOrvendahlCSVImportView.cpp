/*
 * Collects the options for reading a CSV file, runs KVCsvFileImporter with them and reports the
 * outcome. The name in m_file steers the flow: while it is empty, the import button asks for a
 * file and slotFileDropped starts the import a little later; once it is set, the button checks the
 * delimiter and goes on to runImport. A finished or failed import empties the name and closes the
 * view, a cancelled one changes neither. The options are loaded in the constructor and stored in
 * the destructor.
 */
#include "KVOrvendahlCSVImportView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTimer>

#include "KVCSVImportDoneDialog.h"
#include "KVCategory.h"
#include "KVCsvFileImporter.h"
#include "KVDialogPresenter.h"
#include "KVErrorObj.h"
#include "KVException.h"
#include "KVFileDialogHandler.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemRegistryDAO.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/exchange-csv.h"
#include "ui_KVOrvendahlCSVImportView.h"

namespace {

const int ImportDelayMs = 1000;

QString ui(qint64 id)
{
    return KVLanguageText::ui(id);
}

QString tabTitle(qint64 id)
{
    return QStringLiteral("   %1   ").arg(ui(id));
}

}

KVOrvendahlCSVImportView::KVOrvendahlCSVImportView(KVCategory& category, const QString& lessonName,
                                                   const QString& filePath, QWidget* parent)
    : KVTranslucentDialog(parent)
    , m_pUi(new Ui_KVOrvendahlCSVImportView)
{
    m_pUi->setupUi(getContentWidget());
    resetMarginsTo(8, 15, 15, 0);
    // The encodings and font sizes have to be listed before orvendahlLoadSettings runs, as it
    // selects them by index and skips an index the list doesn't have.
    m_pUi->comboBoxEncoding->addItems({KVLanguageText::sys(KVTextId::CsvEncodingUtf8),
                                       KVLanguageText::sys(KVTextId::CsvEncodingUtf16),
                                       KVLanguageText::sys(KVTextId::CsvEncodingLatin1)});
    for (const int size : QFontDatabase::standardSizes())
        m_pUi->comboBoxFontSize->addItem(QString::number(size));
    connect(m_pUi->pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pUi->pushButtonImport, &QPushButton::clicked, this, &KVOrvendahlCSVImportView::pushButtonStartConvert);
    // Connected before the settings are loaded, so that restoring the custom delimiter choice also
    // enables its text field.
    connect(m_pUi->radioButtonCustomDelimiter, &QRadioButton::toggled, this,
            &KVOrvendahlCSVImportView::slotSelfDelimiterToggled);
    connect(m_pUi->lineEditLessonName, &QLineEdit::textEdited, this,
            &KVOrvendahlCSVImportView::on_lineEditLessonName_textEdited);
    connect(m_pUi->lineEditCustomDelimiter, &QLineEdit::textEdited, this,
            &KVOrvendahlCSVImportView::on_lineEditCustomDelimiter_textEdited);
    on_lineEditCustomDelimiter_textEdited(QStringLiteral(";"));
    // Has to come before orvendahlLoadSettings: it checks the semicolon button and would otherwise
    // undo the stored delimiter choice.
    retranslateUI();
    orvendahlLoadSettings();
    m_file.setFileName(QString());
    setWindowTitle(ui(KVTextId::CsvViewTitle));
    initializeWith(category, lessonName, filePath);
    setAllButtonsVisible(false);
}

KVOrvendahlCSVImportView::~KVOrvendahlCSVImportView()
{
    // The options are read from the widgets, so they are stored before the widgets' holder is
    // deleted. This happens however the view was closed, after a cancel too.
    orvendahlStoreSettings();
    delete m_pUi;
}

void KVOrvendahlCSVImportView::initializeWith(KVCategory& category, const QString& lessonName,
                                              const QString& filePath)
{
    // Only the address is kept, so the category has to outlive this view.
    m_pTargetCategory = &category;
    m_defaultLessonName = lessonName;
    m_pUi->lineEditLessonName->setText(lessonName);
    m_pUi->labelCurrentCat->setText(QStringLiteral("\"%1\"").arg(category.getTitle()));
    m_file.setFileName(filePath);
}

QString KVOrvendahlCSVImportView::openCSVFile()
{
    // The empty start directory makes the handler fall back to the folder last used for import and
    // export files.
    return KVFileDialogHandler::getOpenFileName(
        KVFileDialogHandler::DIALOG_IMPORT_EXPORT, ui(KVTextId::CsvChooseFileCaption), QString(),
        ui(KVTextId::CsvFileFilterName) + KVLanguageText::sys(KVTextId::CsvFileFilterPatterns),
        QApplication::activeWindow(), KVLanguageText::sys(KVTextId::CsvSelectedFilter), QFileDialog::Options());
}

void KVOrvendahlCSVImportView::retranslateUI()
{
    m_pUi->tabWidgetImportOptions->setTabText(0, tabTitle(KVTextId::CsvTabImportOptions));
    m_pUi->tabWidgetImportOptions->setTabText(1, tabTitle(KVTextId::CsvTabExpertOptions));
    m_pUi->groupBoxDestCat->setTitle(ui(KVTextId::CsvDestination));
    m_pUi->labelCaptionCategoryName->setText(ui(KVTextId::CsvDestinationCategory));
    m_pUi->labelCaptionLessonName->setText(ui(KVTextId::CsvLessonName));
    m_pUi->groupBoxFontSettings->setTitle(ui(KVTextId::CsvAutomaticFormatting));
    m_pUi->groupBoxMCExplanation->setTitle(ui(KVTextId::CsvMultipleChoiceOptions));
    m_pUi->comboBoxYesNo->setItemText(0, ui(KVTextId::CsvYes));
    m_pUi->comboBoxYesNo->setItemText(1, ui(KVTextId::CsvNo));
    m_pUi->labelCheckboxExplanation->setText(ui(KVTextId::CsvExplanationQuestion));
    m_pUi->groupBoxDelimiterAndColumns->setTitle(ui(KVTextId::CsvDelimiterAndColumns));
    m_pUi->radioButtonSemikolon->setText(ui(KVTextId::CsvSemicolon));
    m_pUi->radioButtonTabstop->setText(ui(KVTextId::CsvTabStop));
    m_pUi->radioButtonComma->setText(ui(KVTextId::CsvComma));
    m_pUi->radioButtonCustomDelimiter->setText(ui(KVTextId::CsvCustomDelimiter));
    m_pUi->groupBoxEncodingOptions->setTitle(ui(KVTextId::CsvReadEncodedAs));
    m_pUi->pushButtonImport->setText(ui(KVTextId::CsvImportButton));
    m_pUi->pushButtonCancel->setText(ui(KVTextId::CsvCancelButton));
    m_pUi->radioButtonSemikolon->setChecked(true);
    m_pUi->lineEditCustomDelimiter->setEnabled(false);
}

QString KVOrvendahlCSVImportView::settingsPrefix()
{
    const KVUser* user = KVUserController::instance()->getCurrentUser();
    // The exception is turned into an empty prefix here because orvendahlStoreSettings calls this
    // from the destructor, where an escaping exception would end the program.
    try {
        return KVSettingsService::TagUsersGroupName + QLatin1Char('/')
               + KVSettingsService::getUserUuidByName(user ? user->getName() : QString()) + QLatin1Char('/');
    } catch (const KVException&) {
        // A user without a profile group keeps no options; the import still works.
        KVLogger::instance()->logWarning(
            QStringLiteral("KVOrvendahlCSVImportView: the signed-in user has no profile group; the CSV import "
                           "options are neither read nor kept."));
        return QString();
    }
}

KVSystemRegistryDAO* KVOrvendahlCSVImportView::publicSettings()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
}

void KVOrvendahlCSVImportView::orvendahlLoadSettings()
{
    const QString prefix = settingsPrefix();
    // Without a prefix each option gets its fallback and the registry isn't touched, so the view
    // opens with its defaults.
    const auto read = [&prefix](qint64 keyId, const QVariant& fallback) {
        return prefix.isEmpty() ? fallback
                                : publicSettings()->readFromSystemRegistry(prefix + KVLanguageText::sys(keyId),
                                                                           fallback);
    };
    // A stored index may not fit the present list: with three encodings, -1 or 3 leaves the
    // current entry alone, while 0 to 2 are selected.
    const auto choose = [](QComboBox* list, int index) {
        if (index >= 0 && index < list->count())
            list->setCurrentIndex(index);
    };
    choose(m_pUi->comboBoxEncoding, read(KVTextId::CsvKeyEncoding, 0).toInt());
    const QVariant fontSize = read(KVTextId::CsvKeyFontSize, -1);
    // The fallback -1 means that no size is stored, and then 12 points is looked up by its text. A
    // stored value is a place in the list, not a point size: in a list starting 6, 7, 8, 9, 10,
    // 11, 12, the value 6 selects 12 points.
    if (fontSize.toString() == QLatin1String("-1")) {
        const int twelve =
            m_pUi->comboBoxFontSize->findText(QStringLiteral("12"), Qt::MatchExactly | Qt::MatchCaseSensitive);
        // findText gives -1 when there is no 12, and the first entry is taken instead.
        m_pUi->comboBoxFontSize->setCurrentIndex(twelve > 0 ? twelve : 0);
    } else {
        choose(m_pUi->comboBoxFontSize, fontSize.toInt());
    }
    // A place in the font list names another family once fonts come or go.
    const QString family = read(KVTextId::CsvKeyFontFamily, QString()).toString();
    if (family.isEmpty())
        choose(m_pUi->fontComboBox, read(KVTextId::CsvKeyFont, 0).toInt());
    else
        chooseFontFamily(family);
    // The numbers are those of delimiterSelection. With nothing stored, 1 selects the semicolon; 0
    // or an unknown number keeps the button that is already checked.
    switch (read(KVTextId::CsvKeyDelimiterSelection, 1).toInt()) {
    case 1: m_pUi->radioButtonSemikolon->setChecked(true); break;
    case 2: m_pUi->radioButtonTabstop->setChecked(true); break;
    case 3: m_pUi->radioButtonComma->setChecked(true); break;
    case 4: m_pUi->radioButtonCustomDelimiter->setChecked(true); break;
    default: break;
    }
    m_pUi->lineEditCustomDelimiter->setText(read(KVTextId::CsvKeyCustomDelimiter, QStringLiteral(";")).toString());
}

void KVOrvendahlCSVImportView::orvendahlStoreSettings()
{
    const QString prefix = settingsPrefix();
    if (prefix.isEmpty())
        return;
    KVSystemRegistryDAO* settings = publicSettings();
    // The keys and the meaning of the values must stay in step with orvendahlLoadSettings, which
    // reads them back: indexes for the lists, 0 to 4 for the delimiter.
    const auto write = [&](qint64 keyId, const QString& value) {
        settings->writeToSystemRegistry(prefix + KVLanguageText::sys(keyId), value);
    };
    write(KVTextId::CsvKeyEncoding, QString::number(m_pUi->comboBoxEncoding->currentIndex()));
    write(KVTextId::CsvKeyFontSize, QString::number(m_pUi->comboBoxFontSize->currentIndex()));
    write(KVTextId::CsvKeyFont, QString::number(m_pUi->fontComboBox->currentIndex()));
    write(KVTextId::CsvKeyFontFamily, m_pUi->fontComboBox->currentFont().family());
    write(KVTextId::CsvKeyDelimiterSelection, QString::number(delimiterSelection()));
    write(KVTextId::CsvKeyCustomDelimiter, m_pUi->lineEditCustomDelimiter->text());
}

// A family no longer installed gives way to the system's own font.
void KVOrvendahlCSVImportView::chooseFontFamily(const QString& family)
{
    const int index = m_pUi->fontComboBox->findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_pUi->fontComboBox->setCurrentIndex(index);
    else
        m_pUi->fontComboBox->setCurrentFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

int KVOrvendahlCSVImportView::delimiterSelection() const
{
    // The order of the buttons fixes the numbers kept in the settings and used by chosenDelimiter:
    // the comma stands at index 2 and gives 3. Reordering them would change what stored choices
    // mean. 0 means that no button is checked.
    const QRadioButton* buttons[] = {m_pUi->radioButtonSemikolon, m_pUi->radioButtonTabstop,
                                     m_pUi->radioButtonComma, m_pUi->radioButtonCustomDelimiter};
    for (int index = 0; index < 4; ++index) {
        if (buttons[index]->isChecked())
            return index + 1;
    }
    return 0;
}

bool KVOrvendahlCSVImportView::chosenDelimiter(QChar& delimiter) const
{
    switch (delimiterSelection()) {
    case 1: delimiter = QLatin1Char(';'); return true;
    case 2: delimiter = QLatin1Char('\t'); return true;
    case 3: delimiter = QLatin1Char(','); return true;
    case 4:
        if (m_pUi->lineEditCustomDelimiter->text().isEmpty())
            return false;
        // Only the first character of the custom text separates columns, so "|#" gives "|".
        delimiter = m_pUi->lineEditCustomDelimiter->text().at(0);
        return true;
    default: return false;
    }
}

void KVOrvendahlCSVImportView::pushButtonStartConvert()
{
    // Without a file this call only lets the user choose one; the import follows in a second call,
    // made by the timer in slotFileDropped. A cancelled file dialog leaves everything as it was.
    if (m_file.fileName().isEmpty()) {
        const QString path = openCSVFile();
        if (!path.isEmpty())
            slotFileDropped(path);
        return;
    }
    QChar delimiter;
    // The file stays chosen when the delimiter is missing, so the user can enter one and press the
    // button again.
    if (!chosenDelimiter(delimiter)) {
        showMessage(ui(KVTextId::CsvErrorTitle), ui(KVTextId::CsvCustomDelimiterMissing));
        return;
    }
    runImport(delimiter);
}

void KVOrvendahlCSVImportView::runImport(const QChar& delimiter)
{
    // Declared outside the try block so that the handler can still ask how far the importer got
    // when it threw.
    KVCsvFileImporter importer(m_file);
    // Both objects live in the same thread, so the slot runs inside the emit, while the importer
    // still exists.
    connect(&importer, &KVCsvFileImporter::signalImportComplete, this,
            &KVOrvendahlCSVImportView::slotImportComplete);
    importer.setDelimiterInCSV(delimiter);
    // The visible text doubles as the codec name, so the entries of this list must be names the
    // importer can resolve.
    importer.setEncodingForCSV(m_pUi->comboBoxEncoding->currentText());
    // retranslateUI took the entry's text from the same id, so equal texts mean that Yes is
    // selected.
    importer.setExplanationIsAttached(m_pUi->comboBoxYesNo->currentText() == ui(KVTextId::CsvYes));
    QFont font = m_pUi->fontComboBox->currentFont();
    font.setPointSize(m_pUi->comboBoxFontSize->currentText().toInt());
    importer.setFont(font);
    try {
        // A cancel in the progress dialog leaves this view open, the file still chosen.
        importer.import(m_pTargetCategory, m_pUi->lineEditLessonName->text());
    } catch (const KVException& exception) {
        showFailure(exception, importer.getCurrentLine());
        m_file.setFileName(QString());
        accept();
    }
}

void KVOrvendahlCSVImportView::showFailure(const KVException& exception, qint64 line)
{
    switch (exception.getErrorCode()) {
    case KVException::CsvImportFailed:
        showMessage(ui(KVTextId::CsvNoDelimiterTitle), ui(KVTextId::CsvNoDelimiterText));
        break;
    case KVException::CsvColumnsInvalid:
        // The number counts records and not lines of the file, so a quoted column with line breaks
        // makes it smaller than the line an editor shows.
        showMessage(ui(KVTextId::CsvBadCountTitle), ui(KVTextId::CsvBadCountText).arg(line));
        break;
    default:
        showMessage(ui(KVTextId::CsvErrorTitle),
                    QStringLiteral("<br/>")
                        + ui(KVTextId::CsvImportFailedText).arg(KVLanguageText::sys(KVTextId::CsvApplicationName))
                        + QStringLiteral("<br /><br />%1<br/><br/>").arg(QString::fromStdString(exception.what())));
    }
}

void KVOrvendahlCSVImportView::showMessage(const QString& title, const QString& text)
{
    KVInputDialog::showMessage(nullptr, title, text, ui(KVTextId::CsvButtonOk), KVErrorObj());
}

void KVOrvendahlCSVImportView::slotFileDropped(const QString& filename)
{
    m_file.setFileName(filename);
    // The import starts from the event loop, after a drop handler that led here has returned. As
    // the view is the timer's context, nothing is called if it is destroyed within that second.
    QTimer::singleShot(ImportDelayMs, this, &KVOrvendahlCSVImportView::pushButtonStartConvert);
}

void KVOrvendahlCSVImportView::slotImportComplete(const KVLesson* lesson, const QStringList& report)
{
    // Emptied before the result dialog runs, so that a press of the import button would ask for a
    // new file instead of importing this one twice.
    m_file.setFileName(QString());
    KVCSVImportDoneDialog result;
    QString text = ui(KVTextId::CsvNothingImported);
    // A null lesson means nothing was imported: the opener gets no signal, but the result dialog
    // still shows the report.
    if (lesson) {
        text = ui(KVTextId::CsvImportSucceeded);
        m_pImportedLesson = lesson;
        if (!report.isEmpty())
            text += QStringLiteral("<br/><br/>") + ui(KVTextId::CsvReportInDetails);
        // The opener reloads before the result shows.
        emit signalImportComplete(m_pImportedLesson);
    }
    result.setContent(ui(KVTextId::CsvResultTitle), text, report);
    KVDialogPresenter::active()->present(result);
    accept();
}

void KVOrvendahlCSVImportView::on_lineEditLessonName_textEdited(const QString& text)
{
    // Clearing the field brings the default name back at once, so editing can't leave the lesson
    // without the name it was opened with. setText doesn't emit textEdited, so the slot isn't
    // entered again.
    if (text.isEmpty())
        m_pUi->lineEditLessonName->setText(m_defaultLessonName);
}

void KVOrvendahlCSVImportView::on_lineEditCustomDelimiter_textEdited(const QString& text)
{
    m_pUi->lineEditCustomDelimiter->setText(text);
}

void KVOrvendahlCSVImportView::slotSelfDelimiterToggled(bool checked)
{
    m_pUi->lineEditCustomDelimiter->setEnabled(checked);
}
