#include "KvLatexFormulaPage.h"

#include <QWebEngineProfile>

#include "KVFormulaRendererFiles.h"
#include "KVLocalOnlyRequestInterceptor.h"

namespace {

// A formula still typesetting after this long has hung the page's queue:
// the page starts again rather than queue the next one behind it.
const qint64 HungMilliseconds = 10000;

// One off-the-record profile serves every preview of the program's run: with
// a profile for each dialog, the web engine freed the profile while the
// page's renderer process was still winding down, which corrupted the heap
// on a busy machine. It lives to the end of the program.
QWebEngineProfile* previewProfile(const QString& rendererFolder)
{
    static QWebEngineProfile* profile = KVFormulaTypesetPage::createProfile();
    static bool intercepted = false;
    static QString allowedFolder;
    if (!intercepted || allowedFolder != rendererFolder) {
        QObject* previous = profile->findChild<KVLocalOnlyRequestInterceptor*>(QString(), Qt::FindDirectChildrenOnly);
        profile->setUrlRequestInterceptor(new KVLocalOnlyRequestInterceptor(rendererFolder, profile));
        delete previous;
        intercepted = true;
        allowedFolder = rendererFolder;
    }
    return profile;
}

}

KvLatexFormulaPage::KvLatexFormulaPage(const QString& rendererFolder, QObject* parent)
    : KVFormulaTypesetPage(previewProfile(rendererFolder), KVFormulaRendererFiles::installedPageTemplate(),
                           rendererFolder, parent)
{
    connect(this, &KVFormulaTypesetPage::signalFormulaTypeset, this, [this](int number) {
        if (number == m_shownNumber)
            emit signalSVGRenderingFinished();
    });
    connect(this, &KVFormulaTypesetPage::signalRenderProcessGone, this, &KvLatexFormulaPage::slotRenderProcessGone);
}

void KvLatexFormulaPage::showFormula(const QString& formula)
{
    if (waitingMilliseconds() > HungMilliseconds)
        loadAgain();
    m_shownFormula = formula;
    m_typesetAgain = false;
    typeset(++m_shownNumber, formula);
}

// The page has loaded again: the formula shown last is typeset anew, once,
// so that one that ends the render process each time does not start it anew
// for as long as the dialog is open.
void KvLatexFormulaPage::slotRenderProcessGone(int)
{
    if (m_shownNumber == 0 || m_typesetAgain)
        return;
    m_typesetAgain = true;
    typeset(++m_shownNumber, m_shownFormula);
}
