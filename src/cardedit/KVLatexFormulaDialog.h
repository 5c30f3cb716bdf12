#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

#include "KVWholeOwner.h"

class KVExpandingButton;
class KVMultilineToolBar;
class KvLatexFormulaLineEdit;
class KvLatexFormulaPage;
class KvLatexFormulaWebEngineView;
class QAction;
class QBoxLayout;
class QPushButton;

// Where the user writes a LaTeX formula: a formula field, its live preview
// and, beside the dialog, a palette of snippets. Accepting hands back the
// trimmed formula and the SVG of exactly that formula.
class KVLatexFormulaDialog : public QDialog
{
    Q_OBJECT

public:
    KVLatexFormulaDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~KVLatexFormulaDialog() override;

    // Runs the dialog once on startLatex; true when the user accepted a
    // formula, which then is in latex and its SVG in graphics.
    static bool askForFormula(QWidget* parent, const QString& startLatex, QString& latex, QByteArray& graphics);

    void initDialog();
    void setLatexFormulaAsString(QString formula);
    QString getLatexFormulaAsString() const;
    QByteArray getFormulaGraphics() const;
    void storeWindowPosition();
    void initFormulaBox();

    KvLatexFormulaLineEdit* formulaField() const;
    KvLatexFormulaWebEngineView* preview() const;
    KVMultilineToolBar* palette() const;
    QPushButton* okButton() const;
    QList<QWidget*> groupButtons() const;
    QList<QList<QAction*> > allButtonLists() const;

    static constexpr int PaletteGap = 10;

public slots:
    void slotRenderFormula();
    void slotOk();
    void slotCancel();
    void slotRenderFormulaAfterTyping(QString latexFormula);
    void slotDisableOkButton();
    void slotSVGRenderingFinished();
    void slotFormulaGraphicsReceived();
    void slotOpenFormulas();
    void slotExpandButton(KVExpandingButton* button);
    void slotCloseExpandedButton();
    void finishLoading(bool ok);

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createPaletteButtons();
    void restoreUserGeometry();
    void connectFormulaField();
    void placePalette();
    void showPalette();
    QPushButton* addButton(QBoxLayout* row, qint64 captionTextId, const char* slot);
    static QString currentUserName();

    KVExpandingButton* m_pExpandedButton;
    QList<QList<QAction*> > m_allButtonLists;
    QList<QWidget*> m_groupButtons;
    KvLatexFormulaWebEngineView* m_pPreview;
    KvLatexFormulaPage* m_pPage;
    QBoxLayout* m_pMainLayout;
    KvLatexFormulaLineEdit* m_pFormulaField;
    QPushButton* m_pOkButton;
    QPushButton* m_pCancelButton;
    QByteArray m_formulaGraphics;
    QString m_basePath;
    KVMultilineToolBar* m_pPalette;
    // The text whose rendering was last started, and a count of renderings,
    // so that a report for an older text never enables OK.
    QString m_renderedFormula;
    int m_renderNumber;
    // Last: what the page answers late finds no dialog that is going.
    KVWholeOwner<KVLatexFormulaDialog> m_whole{this};
};
