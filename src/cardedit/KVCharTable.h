#pragma once

#include <QList>
#include <QWidget>

class QPushButton;
class Ui_KVCharTable;

// A small frameless popup of twelve mathematical and Greek characters; a
// click emits the character for the current editor to insert.
class KVCharTable : public QWidget
{
    Q_OBJECT

public:
    explicit KVCharTable(QWidget* parent = nullptr);
    ~KVCharTable() override;

    QList<QPushButton*> buttons() const;

signals:
    void signalCharTableButtonClicked(QString character);

public slots:
    void slotShow();
    void slotMoveToPosition();
    void slotDetectButtonClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void createButtons();
    void placeButtons();

    Ui_KVCharTable* m_pUi;
    QList<QPushButton*> m_buttons;
};
