/*
 * Builds a formula dialog from a text field, a web page that typesets the text, and a floating
 * palette whose buttons insert snippets into the field. Typing starts a rendering in the page.
 * When the page reports an end, a script checks that it shows the field's present text, and only
 * then OK is enabled. OK asks the view for the graphics, and their arrival accepts the dialog. The
 * constructor makes the palette buttons and initDialog() the widgets, so initDialog() must run
 * before the formula is set or read.
 */
#include "KVLatexFormulaDialog.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QMoveEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include "KVException.h"
#include "KVExpandingButton.h"
#include "KVFormulaButton.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMultilineToolBar.h"
#include "KVScriptLiteral.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "KvLatexFormulaLineEdit.h"
#include "KvLatexFormulaPage.h"
#include "KvLatexFormulaWebEngineView.h"
#include "texts/cardedit-formula.h"

namespace {

// Both icon names are relative to KVFormulaButton::IconFolder. The main group leaves them empty,
// since its snippets lie directly in that folder and it has no group button.
struct SnippetGroup
{
    QString iconFolder;
    QString groupIcon;
    QStringList snippets;
};

// The palette in its order: the main constructions, then the five groups.
const QList<SnippetGroup>& snippetGroups()
{
    // The order is binding: tooltip text ids are counted up along these lists, so a snippet added
    // or moved here needs the same change in the text ids.
    static const QList<SnippetGroup> groups = {
        {QString(), QString(),
         {"\\frac{a}{b}", "x^{a}", "x_{a}", "\\sqrt[n]{x}", "\\int_{a}^{b}", "\\sum_{a}^{b}", "\\prod_{a}^{b}",
          "\\lim_{x \\to 0}", "\\binom{n}{k}", "\\infty", "\\{ \\}"}},
        {"operators/", "operators.png",
         {"\\widehat{=}", "\\approx", "\\neq", "\\equiv", "\\propto", "\\sim", "\\geq", "\\leq", "\\pm", "\\times",
          "\\cdot", "\\circ"}},
        {"logic/", "logic.png",
         {"\\land", "\\lor", "\\oplus", "\\lnot", "\\exists", "\\forall", "\\rightarrow", "\\Rightarrow",
          "\\leftrightarrow", "\\Leftrightarrow"}},
        {"set/", "set.png",
         {"\\in", "\\notin", "\\cap", "\\cup", "\\subset", "\\subseteq", "\\supset", "\\supseteq", "\\emptyset",
          "\\Bbb{Z}", "\\Bbb{N}", "\\Bbb{Q}", "\\Bbb{R}", "\\Bbb{C}"}},
        {"greek/", "greek.png",
         {"\\alpha", "\\beta", "\\gamma", "\\delta", "\\epsilon", "\\zeta", "\\eta", "\\theta", "\\iota", "\\kappa",
          "\\lambda", "\\mu", "\\nu", "\\xi", "\\pi", "\\rho", "\\sigma", "\\tau", "\\upsilon", "\\phi", "\\chi",
          "\\psi", "\\omega"}},
        {"greek_big/", "greek_big.png",
         {"\\Delta", "\\Gamma", "\\Theta", "\\Lambda", "\\Xi", "\\Pi", "\\Sigma", "\\Upsilon", "\\Phi", "\\Psi",
          "\\Omega"}},
    };
    return groups;
}

// A snippet's icon is named after its first command, but for these.
QString iconName(const QString& snippet)
{
    static const QHash<QString, QString> exceptions = {
        {"x^{a}", "sup"},           {"x_{a}", "sub"},       {"\\{ \\}", "brackets"},
        {"\\widehat{=}", "corresp"}, {"\\rightarrow", "rarrow"}, {"\\Rightarrow", "rdarrow"},
        {"\\leftrightarrow", "lrarrow"}, {"\\Leftrightarrow", "lrdarrow"},
    };
    if (exceptions.contains(snippet))
        return exceptions.value(snippet);
    // The prefix takes five characters, so the letter is at index 5: "\Bbb{Z}" gives "Z".
    if (snippet.startsWith(QLatin1String("\\Bbb{")))
        return snippet.mid(5, 1);
    // Takes the letters after the leading backslash, so "\sqrt[n]{x}" gives "sqrt" and
    // "\int_{a}^{b}" gives "int". A snippet that starts otherwise gives an empty name and needs an
    // entry among the exceptions.
    return QRegularExpression(QStringLiteral("^\\\\([A-Za-z]+)")).match(snippet).captured(1);
}

}

KVLatexFormulaDialog::KVLatexFormulaDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_pExpandedButton(nullptr)
    , m_pPreview(nullptr)
    , m_pPage(nullptr)
    , m_pMainLayout(nullptr)
    , m_pFormulaField(nullptr)
    , m_pOkButton(nullptr)
    , m_pCancelButton(nullptr)
    , m_pPalette(nullptr)
    , m_renderNumber(0)
{
    createPaletteButtons();
    restoreUserGeometry();
}

KVLatexFormulaDialog::~KVLatexFormulaDialog()
{
    // Without initDialog() there is neither page nor view to take down.
    if (!m_pPage)
        return;
    // The preview's own profile: what it cached of the renderer goes with it.
    m_pPage->profile()->clearHttpCache();
    // At once and in this order: the view lets go of the page, then the page
    // goes. Deferred, they could outlive the web engine when the program ends.
    delete m_pPreview;
    delete m_pPage;
}

// On Cancel, latex and graphics keep what the caller had in them. The window position is stored
// either way.
bool KVLatexFormulaDialog::askForFormula(QWidget* parent, const QString& startLatex, QString& latex,
                                         QByteArray& graphics)
{
    KVLatexFormulaDialog dialog(parent, Qt::WindowFlags());
    dialog.initDialog();
    dialog.setLatexFormulaAsString(startLatex);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    dialog.storeWindowPosition();
    if (accepted) {
        latex = dialog.getLatexFormulaAsString();
        graphics = dialog.getFormulaGraphics();
    }
    return accepted;
}

void KVLatexFormulaDialog::createPaletteButtons()
{
    // The ids run on across the groups without a gap: the 11 main snippets take FormulaTipFrac + 0
    // to + 10, and the first operator gets + 11.
    qint64 tooltipId = KVTextId::FormulaTipFrac;
    for (const SnippetGroup& group : snippetGroups()) {
        QList<QAction*> buttons;
        for (const QString& snippet : group.snippets) {
            auto* button = new KVFormulaButton(group.iconFolder + iconName(snippet) + QStringLiteral(".png"), snippet,
                                               KVLanguageText::ui(tooltipId++));
            // The button is constructed without a parent; from here the dialog owns it.
            button->setParent(this);
            buttons.append(button);
        }
        m_allButtonLists.append(buttons);
    }
    qint64 groupTooltipId = KVTextId::FormulaGroupOperators;
    // Starts at 1 because the main group's snippets stand in the palette itself. The button for
    // list 1 therefore is m_groupButtons[0].
    for (int index = 1; index < snippetGroups().size(); ++index) {
        const QIcon icon(KVFormulaButton::IconFolder + snippetGroups().at(index).groupIcon);
        m_groupButtons.append(
            new KVExpandingButton(icon, m_allButtonLists.at(index), KVLanguageText::ui(groupTooltipId++), nullptr));
    }
}

QString KVLatexFormulaDialog::currentUserName()
{
    KVUser* user = KVUserController::instance()->getCurrentUser();
    return user ? user->getName() : QString();
}

void KVLatexFormulaDialog::restoreUserGeometry()
{
    QByteArray geometry;
    try {
        // If this throws, geometry stays empty and the default size below applies, as it does for
        // a user with nothing stored.
        geometry = KVUserSettingsService::getUserLatexFormulaGeometry(currentUserName());
    } catch (const KVException&) {
        KVLogger::instance()->logWarning(QStringLiteral("No formula dialog geometry for the current user"));
    }
    if (geometry.isEmpty())
        resize(400, 400);
    else
        restoreGeometry(geometry);
}

void KVLatexFormulaDialog::storeWindowPosition()
{
    try {
        // A failure here is only logged, so it costs the remembered position but not the formula
        // just accepted.
        KVUserSettingsService::setUserLatexFormulaGeometry(currentUserName(), saveGeometry());
    } catch (const KVException&) {
        KVLogger::instance()->logWarning(QStringLiteral("The formula dialog geometry was not stored: no user profile"));
    }
}

// The order matters: the field, the page and the view must exist before the palette and the
// connections at the end refer to them.
void KVLatexFormulaDialog::initDialog()
{
    setWindowTitle(KVLanguageText::ui(KVTextId::FormulaDialogTitle));
    setMinimumSize(200, 200);
    m_pMainLayout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_pMainLayout->setMargin(0);

    m_pFormulaField = new KvLatexFormulaLineEdit(this);
    m_pFormulaField->setPlaceholderText(KVLanguageText::ui(KVTextId::FormulaFieldPlaceholder));
    m_pMainLayout->addWidget(m_pFormulaField);

    // Created without parent: asking it for the folder makes it a window
    // until the layout adopts it.
    m_pPreview = new KvLatexFormulaWebEngineView();
    m_basePath = m_pPreview->getBasePath();
    m_pPage = new KvLatexFormulaPage(m_basePath);
    m_pPreview->setPage(m_pPage);
    m_pPreview->setObjectName(QStringLiteral("latex_webview"));
    m_pPreview->initWebViewSettings();
    m_pMainLayout->addWidget(m_pPreview);

    auto* buttonRow = new QBoxLayout(QBoxLayout::LeftToRight);
    buttonRow->setMargin(15);
    m_pMainLayout->addLayout(buttonRow);
    m_pOkButton = addButton(buttonRow, KVTextId::FormulaDialogOk, SLOT(slotOk()));
    // Stays off until slotSVGRenderingFinished() has confirmed a rendering, so Return cannot
    // accept an empty or half-drawn preview.
    m_pOkButton->setEnabled(false);
    m_pOkButton->setDefault(true);
    m_pCancelButton = addButton(buttonRow, KVTextId::FormulaDialogCancel, SLOT(slotCancel()));
    // Return in the field renders; it must never reach Cancel.
    m_pCancelButton->setAutoDefault(false);

    initFormulaBox();
    connectFormulaField();
    connect(m_pPage, SIGNAL(signalSVGRenderingFinished()), this, SLOT(slotSVGRenderingFinished()));
    connect(m_pPreview, SIGNAL(loadFinished(bool)), this, SLOT(finishLoading(bool)));
    connect(m_pPreview, SIGNAL(signalFormulaGraphicsReceived()), this, SLOT(slotFormulaGraphicsReceived()));
}

// The slot is a SLOT() string looked up in this dialog at run time; a misspelt name compiles and
// leaves the button dead.
QPushButton* KVLatexFormulaDialog::addButton(QBoxLayout* row, qint64 captionTextId, const char* slot)
{
    auto* button = new QPushButton(KVLanguageText::ui(captionTextId), this);
    button->setFixedWidth(150);
    row->addWidget(button);
    connect(button, SIGNAL(clicked()), this, slot);
    return button;
}

void KVLatexFormulaDialog::connectFormulaField()
{
    connect(m_pFormulaField, SIGNAL(signalOpenFormulas()), this, SLOT(slotOpenFormulas()));
    connect(m_pFormulaField, SIGNAL(signalCloseExpandedButton()), this, SLOT(slotCloseExpandedButton()));
    connect(m_pFormulaField, SIGNAL(signalRenderFormulaAfterTyping(QString)), this,
            SLOT(slotRenderFormulaAfterTyping(QString)));
    connect(m_pFormulaField, SIGNAL(signalDisableOkButton()), this, SLOT(slotDisableOkButton()));
}

void KVLatexFormulaDialog::initFormulaBox()
{
    m_pPalette = new KVMultilineToolBar(m_allButtonLists.first(), m_groupButtons, this);
    // Qt::Tool makes the palette a window of its own although the dialog remains its parent, so it
    // floats and takes no room in the layout it is added to.
    m_pPalette->setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint);
    m_pPalette->setWindowTitle(KVLanguageText::ui(KVTextId::FormulaPaletteTitle));
    m_pMainLayout->addWidget(m_pPalette);
    // Shown after the dialog (showEvent).
    m_pPalette->adjustSize();
    m_pPalette->setFixedSize(m_pPalette->size());
    // All lists are connected, not just the first, so a snippet in a group's popup reaches the
    // field the same way as one in the palette.
    for (const QList<QAction*>& buttons : m_allButtonLists) {
        for (QAction* button : buttons)
            connect(button, SIGNAL(signalClicked(QString)), m_pFormulaField, SLOT(slotInsertFormula(QString)));
    }
    for (QWidget* groupButton : m_groupButtons)
        connect(groupButton, SIGNAL(signalExpandButton(KVExpandingButton*)), this,
                SLOT(slotExpandButton(KVExpandingButton*)));
    connect(m_pPalette, SIGNAL(signalCloseExpandedButton()), this, SLOT(slotCloseExpandedButton()));
}

void KVLatexFormulaDialog::setLatexFormulaAsString(QString formula)
{
    m_pFormulaField->setText(formula);
}

QString KVLatexFormulaDialog::getLatexFormulaAsString() const
{
    return m_pFormulaField->text().trimmed();
}

QByteArray KVLatexFormulaDialog::getFormulaGraphics() const
{
    return m_formulaGraphics;
}

// Closes OK and advances the number before the page starts, so an answer still on its way for the
// previous rendering no longer matches. The text is kept untrimmed because it is later compared
// with the field's raw text.
void KVLatexFormulaDialog::slotRenderFormula()
{
    m_pOkButton->setEnabled(false);
    ++m_renderNumber;
    m_renderedFormula = m_pFormulaField->text();
    m_pPage->showFormula(m_renderedFormula);
}

// The text passed along is ignored, since slotRenderFormula() reads the field itself. The focus
// then goes back to the field so that typing can continue.
void KVLatexFormulaDialog::slotRenderFormulaAfterTyping(QString)
{
    slotRenderFormula();
    m_pFormulaField->setFocus();
}

void KVLatexFormulaDialog::slotDisableOkButton()
{
    m_pOkButton->setEnabled(false);
}

// A loaded page does not yet prove a typeset formula, so OK is closed until the rendering check
// opens it. A failed load leaves the button as it was.
void KVLatexFormulaDialog::finishLoading(bool ok)
{
    if (ok)
        m_pOkButton->setEnabled(false);
}

void KVLatexFormulaDialog::slotSVGRenderingFinished()
{
    // The report names no text: the page must hold the typeset form of the
    // text now in the field, or the report belongs to an older one.
    const int renderNumber = m_renderNumber;
    const QString formula = m_renderedFormula;
    // Both sides are trimmed, so blanks around the formula don't make the check fail. %1 stands
    // without quotes in the script: KVScriptLiteral::string() has to deliver the complete literal,
    // including the escapes for the formula's backslashes.
    const QString check = QStringLiteral("(function () { var s = document.querySelector('script[type^=\"math/tex\"]');"
                                         " return !!s && s.text.trim() === %1"
                                         " && document.getElementsByTagName('svg').length === 2; })()")
                              .arg(KVScriptLiteral::string(formula.trimmed()));
    // The answer comes later, when the dialog may be gone or the text changed, so number and
    // formula are captured by value. If rendering 5 is being checked and typing starts number 6,
    // the answer for 5 is dropped. The text comparison also catches a field that was edited before
    // its next rendering began.
    m_pPage->runJavaScript(check, QWebEngineScript::ApplicationWorld,
                           [dialog = m_whole.pointer(), renderNumber, formula](const QVariant& holds) {
                               if (dialog && holds.toBool() && renderNumber == dialog->m_renderNumber
                                   && formula == dialog->m_pFormulaField->text())
                                   dialog->m_pOkButton->setEnabled(true);
                           });
}

// Only asks for the graphics; the dialog stays open until slotFormulaGraphicsReceived() runs.
void KVLatexFormulaDialog::slotOk()
{
    m_pPreview->getFormulaGraphicsFromWebView();
}

void KVLatexFormulaDialog::slotFormulaGraphicsReceived()
{
    // Must be fetched before accept(), because askForFormula() reads it as soon as exec() returns.
    m_formulaGraphics = m_pPreview->getFormulaGraphics();
    accept();
}

void KVLatexFormulaDialog::slotCancel()
{
    m_pExpandedButton = nullptr;
    reject();
}

// Closing the window counts as Cancel. The event is ignored because reject() already hides the
// dialog and ends exec().
void KVLatexFormulaDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    slotCancel();
}

// Takes the palette along and hides a popup opened at the old place. Moves can arrive before
// initFormulaBox(), which is why both calls check for null.
void KVLatexFormulaDialog::moveEvent(QMoveEvent*)
{
    placePalette();
    slotCloseExpandedButton();
}

// The palette is the dialog's tool window. Shown once the dialog's own
// window is up, a window manager knows the window it belongs to and keeps
// it above the dialog and the dialog's owner.
void KVLatexFormulaDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance after minimizing, and must not
    // reopen a palette the user has closed. The zero timer waits until control is back in the
    // event loop.
    if (m_pPalette && !event->spontaneous())
        QTimer::singleShot(0, this, &KVLatexFormulaDialog::showPalette);
}

void KVLatexFormulaDialog::showPalette()
{
    // The dialog may have been closed between the timer's start and this call.
    if (!isVisible())
        return;
    placePalette();
    m_pPalette->show();
}

// Puts the palette to the left of the dialog with level tops: a dialog at x = 500 and a palette
// 200 wide give 500 - 200 - 10 = 290.
void KVLatexFormulaDialog::placePalette()
{
    if (m_pPalette)
        m_pPalette->move(x() - m_pPalette->width() - PaletteGap, y());
}

// Brings back a palette the user has closed.
void KVLatexFormulaDialog::slotOpenFormulas()
{
    m_pPalette->show();
}

void KVLatexFormulaDialog::slotExpandButton(KVExpandingButton* button)
{
    // Remembered first, because slotCloseExpandedButton() clears the member. Without it, a second
    // click on the same button would reopen the popup instead of closing it.
    KVExpandingButton* wasExpanded = m_pExpandedButton;
    slotCloseExpandedButton();
    if (button == wasExpanded)
        return;
    button->popup()->show();
    m_pExpandedButton = button;
}

// At most one popup is open, the one of m_pExpandedButton. Several signals and the dialog's own
// moves lead here, often with nothing open, so a repeated call does nothing.
void KVLatexFormulaDialog::slotCloseExpandedButton()
{
    if (!m_pExpandedButton)
        return;
    m_pExpandedButton->popup()->hide();
    m_pExpandedButton = nullptr;
}

KvLatexFormulaLineEdit* KVLatexFormulaDialog::formulaField() const
{
    return m_pFormulaField;
}

KvLatexFormulaWebEngineView* KVLatexFormulaDialog::preview() const
{
    return m_pPreview;
}

KVMultilineToolBar* KVLatexFormulaDialog::palette() const
{
    return m_pPalette;
}

QPushButton* KVLatexFormulaDialog::okButton() const
{
    return m_pOkButton;
}

// The button at index i belongs to the list at i + 1 in allButtonLists(), whose first list has no
// button.
QList<QWidget*> KVLatexFormulaDialog::groupButtons() const
{
    return m_groupButtons;
}

QList<QList<QAction*> > KVLatexFormulaDialog::allButtonLists() const
{
    return m_allButtonLists;
}
