/*
 * Displays an HTML document in a web view and exports it as plain text or on paper. setText()
 * keeps the source in m_documentText; saving and printing each load that source into a fresh
 * QTextDocument, so neither depends on what the view holds. Failures travel as strings in which
 * empty means success, and they reach the user through showFailure().
 */
#include "KVLawProtectionDialog.h"

#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

#include "KVDialogPresenter.h"
#include "KVErrorObj.h"
#include "KVExternalLinkWebPage.h"
#include "KVFileDialogHandler.h"
#include "KVFileRefusal.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLawProtectionDialogWebEnginePage.h"
#include "KVLogger.h"
#include "KVPrintOutput.h"
#include "KVPrinterSource.h"
#include "KVSaveFile.h"
#include "texts/exchange-csv.h"
#include "texts/widgets-kit.h"
#include "texts/widgets.h"
#include "ui_KVLawProtectionDialog.h"

const char* const KVLawProtectionDialog::StyleSheetPath = ":/qss/recources/qss/general/kvlawprotectiondialog.qss";

KVLawProtectionDialog::KVLawProtectionDialog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVLawProtectionDialog)
    , m_pPage(new KVLawProtectionDialogWebEnginePage)
{
    m_pUi->setupUi(this);
    QFile styleSheet(QString::fromLatin1(StyleSheetPath));
    // A style sheet that cannot be opened is passed over without a message; the dialog then
    // appears without it.
    if (styleSheet.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    connect(m_pUi->pushButtonClose, SIGNAL(released()), this, SLOT(reject()));
    connect(m_pUi->pushButtonOK, SIGNAL(released()), this, SLOT(accept()));
    connect(m_pUi->pushButtonSave, SIGNAL(clicked()), this, SLOT(slotSaveCurrentFile()));
    connect(m_pUi->pushButtonPrint, SIGNAL(clicked()), this, SLOT(printCurrentFile()));
    retranslateUi();
    // The view's settings() are those of its current page, so the page is set before the settings
    // are applied.
    m_pUi->contentBrowser->setPage(m_pPage);
    KVExternalLinkWebPage::applyStaticDocumentSettings(m_pUi->contentBrowser->settings());
    m_pUi->contentBrowser->setContextMenuPolicy(Qt::NoContextMenu);
}

KVLawProtectionDialog::~KVLawProtectionDialog()
{
    // The page was created without a parent, so it is deleted here. The view itself is a child
    // widget and goes later, in the base class destructor; deleting m_pUi frees only the structure
    // of pointers.
    delete m_pPage;
    delete m_pUi;
}

void KVLawProtectionDialog::setText(QString html)
{
    // Keeps the source because saving and printing read this copy and never ask the view.
    m_documentText = html;
    m_pUi->contentBrowser->setHtml(html, QUrl());
}

void KVLawProtectionDialog::setTitle(QString title)
{
    m_pUi->lableTitle->setText(title);
    setWindowTitle(title);
}

void KVLawProtectionDialog::clear()
{
    m_pUi->lableTitle->clear();
    m_pUi->contentBrowser->setHtml(QString(), QUrl());
}

void KVLawProtectionDialog::retranslateUi()
{
    m_pUi->pushButtonSave->setText(KVLanguageText::ui(KVTextId::LegalDialogSave));
    m_pUi->pushButtonPrint->setText(KVLanguageText::ui(KVTextId::LegalDialogPrint));
}

void KVLawProtectionDialog::slotSaveCurrentFile()
{
    const QString title = m_pUi->lableTitle->text();
    const QString caption = QStringLiteral("%1 %2").arg(KVLanguageText::ui(KVTextId::LegalDialogSave), title);
    // With the title "Imprint" and the current directory /home/u, the proposal is
    // /home/u/Imprint.txt.
    const QString proposedPath = QDir::currentPath() + QStringLiteral("/") + title + QStringLiteral(".txt");
    const QString fileName = KVFileDialogHandler::getSaveFileName(
        KVFileDialogHandler::DIALOG_LEGAL_DOCUMENT, caption, proposedPath,
        KVLanguageText::ui(KVTextId::LegalDialogTextFilter), this, QString(), QFileDialog::Options());
    // An empty name means that the user cancelled, so this ends without a message.
    if (fileName.isEmpty())
        return;
    // The target is checked before anything is written; the answer is the reason for a refusal, or
    // empty when there is none.
    const QString refusal = KVFileRefusal::ofTarget(fileName);
    if (!refusal.isEmpty()) {
        showFailure(KVTextId::LegalDialogSaveFailedTitle, refusal);
        return;
    }
    QString failure;
    if (!writeTextFile(fileName, plainDocumentText(), failure))
        reportSaveFailure(fileName, failure);
}

// Runs in a fixed order: find a printer, let the user set it up, choose the output, then begin,
// print and commit. Cancelling the print dialog ends it silently, while a failure from the later
// steps is collected in one string and shown at the end.
void KVLawProtectionDialog::printCurrentFile()
{
    QTextDocument document;
    document.setHtml(m_documentText);
    KVPrinterSource* source = KVPrinterSource::active();
    if (!source->hasPrinter()) {
        KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::LegalDialogNoPrinterTitle),
                                   KVLanguageText::ui(KVTextId::LegalDialogNoPrinterMessage),
                                   KVLanguageText::ui(KVTextId::LegalDialogNoPrinterButton), KVErrorObj());
        return;
    }
    // Declared before the print dialog, which works on this printer by pointer, so that the dialog
    // is destroyed first.
    std::unique_ptr<QPrinter> printer = source->createPrinter();
    QPrintDialog printDialog(printer.get(), this);
    if (KVDialogPresenter::active()->present(printDialog) != QDialog::Accepted)
        return;
    source->chooseOutput(*printer);
    // A negative height leaves no area to lay the text out on, so A4 is set instead.
    if (printer->pageRect().height() < 0)
        printer->setPageSize(QPagedPaintDevice::A4);
    KVPrintOutput output(*printer);
    QString failure = output.refusal();
    // begin() runs only if nothing was refused. A null device with an empty failure therefore
    // means that begin() itself failed, and the general message below stands in for a reason.
    QPagedPaintDevice* device = failure.isEmpty() ? output.begin() : nullptr;
    if (device) {
        document.print(device);
        failure = output.commit();
    } else if (failure.isEmpty()) {
        failure = KVLanguageText::ui(KVTextId::PrintCouldNotBegin);
    }
    if (!failure.isEmpty())
        showFailure(KVTextId::PrintOutputRefusedTitle, failure);
}

void KVLawProtectionDialog::mousePressEvent(QMouseEvent* event)
{
    m_dragger.mousePress(this, event);
}

void KVLawProtectionDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragger.mouseRelease(event);
}

void KVLawProtectionDialog::mouseMoveEvent(QMouseEvent* event)
{
    m_dragger.mouseMove(this, event);
}

// QTextDocument drops the tags and turns paragraphs into lines, so the saved file holds readable
// text instead of HTML source.
QString KVLawProtectionDialog::plainDocumentText() const
{
    QTextDocument document;
    document.setHtml(m_documentText);
    return document.toPlainText();
}

// The failure string has to arrive empty: a reason given by commit() is kept, and errorString()
// fills in only when there is none, as after a failed open or write.
bool KVLawProtectionDialog::writeTextFile(const QString& fileName, const QString& text, QString& failure) const
{
    KVSaveFile file(fileName);
    const QByteArray content = text.toUtf8();
    // The steps stop at the first failure, so an incomplete write is never committed. The count is
    // compared in bytes, not characters: "ü" is one character but two bytes in UTF-8.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit(&failure)) {
        if (failure.isEmpty())
            failure = file.errorString();
        return false;
    }
    return true;
}

// A file that could not be written must not pass for a saved document.
void KVLawProtectionDialog::reportSaveFailure(const QString& fileName, const QString& failure)
{
    KVLogger::instance()->logError(
        QStringLiteral("The legal document could not be saved to %1: %2").arg(fileName, failure));
    // Both values go into one arg() call, so a "%2" inside the file name is not taken for a
    // marker.
    showFailure(KVTextId::LegalDialogSaveFailedTitle,
                KVLanguageText::ui(KVTextId::LegalDialogSaveFailedMessage).arg(fileName, failure));
}

// The message box renders markup, so the text is escaped here: a file named "a<b>.txt" is shown
// with its brackets. Callers pass plain text.
void KVLawProtectionDialog::showFailure(qint64 titleId, const QString& text)
{
    KVInputDialog::showMessage(this, KVLanguageText::ui(titleId), text.toHtmlEscaped(),
                               KVLanguageText::ui(KVTextId::DialogOkText), KVErrorObj());
}
