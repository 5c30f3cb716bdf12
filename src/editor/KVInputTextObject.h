#pragma once

#include <QString>

#include "KVClozeLineEdit.h"
#include "KVTextObject.h"

class KVTextEdit;

// A gap of a cloze card: a one-line input floating over the object
// character, styled like the text around it, growing with its text, and
// written into card HTML as "input_<uuid>_<answer>".
class KVInputTextObject : public KVTextObject
{
    Q_OBJECT

public:
    enum HighlightSolution { HighlightNone = 0, HighlightRight = 1, HighlightWrong = 2 };
    Q_ENUM(HighlightSolution)

    KVInputTextObject(KVTextEdit* editor, const QString& uuid, const QString& text);

    QString sourceUrl() const override;
    QString uuid() const;
    QString text() const;
    KVClozeLineEdit* edit() const;
    QString styleString() const;
    void highlightHoover(bool on);
    void highlightSolution(KVInputTextObject::HighlightSolution state);
    HighlightSolution solutionHighlight() const;
    void focus(KVClozeLineEdit::PostFocusPosition where);
    void leaveInput(bool before);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void disconnectWithoutDeleteLater();
    void reconnect(KVTextEdit* editor);
    void disconnectAndDeleteLater();

    // Quoted for a CSS string; ordinary family names stay as they are.
    static QString cssFontFamily(const QString& family);
    // The point size as the style string writes it: "22.5", "18".
    static QString pointSizeText(double pointSize);

public slots:
    void applyFormatAndAdjustSize();

private:
    bool handleKey(QKeyEvent* event);
    KVTextEdit* textEdit() const;

    KVClozeLineEdit* m_pEdit;
    QString m_uuid;
    bool m_hoverHighlight = false;
    HighlightSolution m_solutionHighlight = HighlightNone;
};
