#pragma once

#include <QMap>
#include <QObject>
#include <QRegExp>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include "KVCssFontFamily.h"
#include "KVFormulaRendererProcess.h"
#include "KVHtmlPageSerialiser.h"
#include "KVOnFirstUse.h"
#include "KVPreparedConversions.h"

class KVFileCard;
class KVFormulaMediaStore;
class KVHtmlScriptRunner;
class KVStrayQuoteRepair;

// Converts the HTML of a card side between the local rich-text form of the
// card editor and the clean form the server stores. Most steps are text
// rewrites; cloze gaps, vocabulary marking, formulas and the font-size
// correction run our own scripts over the parsed document in a hidden page.
// GUI thread only. Every script step waits in a nested event loop with a
// time-out and keeps its input when the script fails.
class KVHtmlProcessor : public QObject
{
    Q_OBJECT

public:
    static KVHtmlProcessor* instance();
    static void destroy();

    ~KVHtmlProcessor() override;

    // Lets pending events run once every 60 conversions.
    void processGuiEvents();

    // Local form to server form. A conversion whose script step fails leaves
    // the side as it was and gives false; each step of a script gives false
    // when its script failed and then keeps its input.
    bool cleanupDirtyHtml(QString& html, bool isVocab, bool convertFont);
    void parseErroneousElements(QString& html);
    bool findAndConvertFormulasForServerUse(QString& html);
    // The rewrites of declarations, here and for font sizes, rewrite the
    // text they are given; the conversions give them only the declarations
    // of style attributes, so typed text and font names stand.
    void traverseToClean(QString& html);
    void eraseNonNeededElements(QString& html);
    bool replaceImageTagWithInput_serverUse(QString& html);
    void convertMediaReferencesForServerUse(QString& html);
    // Line breaks written "<br/>", the editor's marker comment and the rich
    // text document type removed.
    void removeEditorMarkup(QString& html);
    void replaceBodyWithDiv(QString& html);
    bool convertVocabForServerUse(QString& html);

    // A side in the local form whose way to the server form and back is
    // asked for, as the XML export asks for every side of a lesson;
    // or, for prepareLocalForms, a side in the server form.
    struct LocalSide
    {
        QString html;
        bool isVocab;
    };
    // The local form a side comes back in from the server form, as
    // cleanupDirtyHtml and then dirtyupCleanHtml make it, on any thread.
    // False where the side needs the page or the formula store, which
    // belong to the GUI thread, or fails on the way: its conversion is then
    // the GUI thread's.
    bool roundTripWithoutPage(const LocalSide& side, QString& localForm);
    // Converts the sides in the server form to the local form on all cores
    // ahead of time, as a download reads a page of cards, so that until
    // forgetPreparedRoundTrips() the conversions are answered from the
    // results. A side needing the page or the formula store is left to the
    // conversion itself; the results are the same either way.
    void prepareLocalForms(const QVector<LocalSide>& serverSides);
    // The same local forms made one after another on the calling thread,
    // any thread, for a reader that converts ahead of its reading; until
    // forgetPreparedRoundTrips() usePreparedLocalForms() answers from them.
    KVPreparedConversions localFormsOf(const QVector<LocalSide>& serverSides);
    void usePreparedLocalForms(KVPreparedConversions prepared);
    void forgetPreparedRoundTrips();

    // Server form to local form, failing as a whole like the other way.
    bool dirtyupCleanHtml(QString& html, bool isVocab, bool convertFont);
    void removeBlanksBeforeParagraphs(QString& html);
    void closeParagraphLineBreaks(QString& html);
    // Its weights are rewritten in the style attributes of the side alone.
    void traverseToDirty(QString& html);
    void removeContenteditableAttr(QString& html);
    bool replaceInputTagWithImage_localUse(QString& html);
    void convertMediaReferencesForLocalUse(QString& html);
    void addQTexteditDoctypeHeader(QString& html);
    void replaceFirstDivWithBody(QString& html);
    void parseIllegalLinebreaks(QString& html, QRegExp& pattern);
    bool convertVocabForLocalUse(QString& html);

    // Local-form edits for pasted cards.
    void replaceClozeUuid(QString& html, const QString& oldUuid, const QString& newUuid);
    void removeVideoTags(QString& html);

    // Formulas: LaTeX between "\(" and "\)" in the server form, formula
    // media referenced as "kvformula_" images in the local form.
    bool findAndConvertFormulasForLocalUse(QString& html, KVFileCard* card);
    // Where formula media are stored and looked up; not owned. Without one,
    // formulas stay as they are. Process-wide, so that the user's database
    // can hand itself over on opening without creating the processor.
    static void setFormulaMediaStore(KVFormulaMediaStore* store);

    // Font sizes: points in the local form, pixels in the server form;
    // sizes past an int are clamped to the largest one.
    void convertFontPointToPixel(QString& html);
    void convertFontPixelToPoint(QString& html);
    int convertPointToPixel(double points) const;
    double convertPixelToPoint(int pixels) const;
    void removeFontFamilyQuotes(QString& html);
    void applyDefaultStyle(QString& style, bool addLeftMargin) const;
    bool correctFontSize(QString& html);

    // How long one page load, script or formula rendering may take.
    void setWaitTimeout(int milliseconds);
    // The short ways: formula steps skipped on sides without formulas, and
    // the gap steps, the removal of the vocabulary marking and the formula
    // steps towards the server done without a page on sides the serialiser
    // knows. They never change the result and are on unless switched off
    // for a comparison.
    void setFastPathsEnabled(bool enabled);
    // A card text as a page that loaded it writes it back: a local side with
    // one of the heads local sides are written with whole, a document
    // without a type and with an empty head, or any other text without a
    // document type, as the body's content. False where only the
    // page knows.
    static bool serialiseCardText(const QString& html, const KVHtmlPageSerialiser::Rules& rules, QString& result,
                                  QJsonArray* mediaElements = nullptr);

    static const QString MatchServerMedia;
    static const QString MatchLocalMedia;
    static const QString MatchLocalVideos;
    static const QString MatchMarginOfSpecificElements;
    static const QString MatchAllSpecificElements;
    static const QString MatchCloze;

private:
    explicit KVHtmlProcessor(QObject* parent = nullptr);

    void initTagMap();
    void initScripts();
    void initMaps();

    struct RoundTrip;
    static QVector<RoundTrip> distinctRoundTripsFromServerForm(const QVector<LocalSide>& serverSides);
    static void keepLocalForms(const QVector<RoundTrip>& trips, KVPreparedConversions& prepared);
    QVector<RoundTrip> convertOnAllCores(const QVector<LocalSide>& serverSides);
    void prepareRoundTrip(RoundTrip& trip);
    bool takePreparedConversion(KVPreparedConversions::Direction direction, QString& html, bool isVocab,
                                bool convertFont) const;
    bool convertToServerForm(QString& html, bool isVocab, bool convertFont);
    bool convertToLocalForm(QString& html, bool isVocab, bool convertFont);
    bool runTextScript(QString& html, const QString& script);
    bool takeStepResult(QString& html, const QString& result);
    bool runListScript(const QString& html, const QString& script, QStringList& result);
    bool renderFormula(const QString& latex, QByteArray& svg);

    void rewriteStylesForServerUse(QString& html, KVCssFontFamily::Quoting names, bool convertFont);
    void rewriteStylesForLocalUse(QString& html, bool convertFont);
    void mergeDoubledStyles(QString& html);
    void removeStrayQuotes(QString& html, const KVStrayQuoteRepair& repair);
    void removeZeroPixelProperties(QString& html);
    void convertIndentsToMargins(QString& html);
    void convertNumericWeightsToNames(QString& html);
    void removeEmptyStyles(QString& html);
    void convertNamedWeightsToNumbers(QString& html);
    void addDefaultStyleToElements(QString& html);
    void convertMarginsToIndents(QString& html);
    QString defaultStyleForElement(const QString& tagName) const;
    // The style text of the element as it is in the local form.
    void makeIndentedStyle(QLatin1String tagName, QString& style) const;
    // Point sizes to pixels.
    void convertFontSizes(QString& html, const QString& pattern, const QString& replacement);
    QString convertFontSizeValue(const QRegExp& match) const;
    // A pixel size's point size, as the local form writes it.
    QString pointsTextOfPixels(int pixels) const;
    // holdsMedia: an image, audio or video tag stands in the side.
    void convertMediaReferencesForLocalUse(QString& html, bool holdsMedia);
    bool convertFormulasForLocalUse(QString& html, const QString& formulaCall);
    bool findFormulasForServerUse(const QString& html, QStringList& names);
    bool convertFormulasForServerUse(QString& html, const QStringList& names, const QStringList& formulas);
    bool makeFormulaMedium(const QString& latex, KVFileCard* card, QString& mediaName, QSize& imageSize);

    static KVHtmlProcessor* m_pInstance;

    int m_callCounter;
    QMap<QString, double> m_pixelToPointTable;
    QMap<QString, double> m_pointToPixelTable;
    // Each pixel size of the table as its point size is written.
    QVector<QString> m_pointsTexts;
    QMap<QString, QStringList> m_tagMap;
    QString m_localUseScript;
    QString m_serverUseScript;
    QString m_genericScript;
    QString m_vocabServerUseScript;
    QString m_vocabLocalUseScript;
    QString m_findFormulasLocalUseScript;
    QString m_convertFormulasLocalUseScript;
    QString m_findFormulasServerUseScript;
    QString m_convertFormulasServerUseScript;
    // Starts its helper with the first formula.
    KVFormulaRendererProcess m_formulaRenderer;
    // The web parts are made on first use: the web engine's start costs the
    // program's start-up a quarter of its time.
    KVOnFirstUse<KVHtmlScriptRunner> m_pScriptRunner;
    static KVFormulaMediaStore* m_pFormulaMediaStore;
    bool m_renderingFormula;
    bool m_fastPathsEnabled;
    int m_waitTimeout;
    KVPreparedConversions m_prepared;
};
