#pragma once

#include <QTextEdit>

// A text edit that shows a hint while it is empty: the placeholder text, or,
// while the my-lessons page lacks a category, lesson or card, the matching
// select text. The hints are never part of what the edit reports as content.
class KVPlaceHolderTextEdit : public QTextEdit
{
    Q_OBJECT
    Q_PROPERTY(bool PlaceHolderActive READ isPlaceHolderActive WRITE setPlaceHolderActive)
    Q_PROPERTY(bool PlaceHolderNotEditableActive READ isPlaceHolderNotEditableActive WRITE
                   setPlaceHolderNotEditableActive)

public:
    explicit KVPlaceHolderTextEdit(QWidget* parent = nullptr);
    ~KVPlaceHolderTextEdit() override;

    void setPlaceHolderText(const QString& text);
    void setPlaceHolderTextSelectCategory(const QString& text);
    void setPlaceHolderTextSelectLesson(const QString& text);
    void setPlaceHolderTextSelectFilecard(const QString& text);
    void changePlaceHolderLanguage(const QString& text);

    void setPlaceHolderActive(bool show);
    void setPlaceHolderNotEditableActive(bool show);
    bool isPlaceHolderActive() const;
    bool isPlaceHolderNotEditableActive() const;

    QString toPlainText() const;
    virtual QString toHtml() const;

public slots:
    void setPlainText(const QString& text);
    void setHtml(const QString& html);
    void clear();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refreshSelectionFlags();
    bool isDocumentEmpty() const;
    QString missingSelectionText() const;
    // Puts a hint into (or out of) the document without touching the user's
    // undo state, and lets the style sheet see the changed property.
    void showInDocument(const QString& text, bool hiding);
    void hideHints();

    QString m_placeHolderText;
    QString m_selectCategoryText;
    QString m_selectLessonText;
    QString m_selectFilecardText;
    bool m_placeHolderShown = false;
    bool m_notEditablePlaceHolderShown = false;
    bool m_noCategory = false;
    bool m_noLesson = false;
    bool m_noFilecard = false;
};
