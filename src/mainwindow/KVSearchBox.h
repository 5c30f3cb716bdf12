#pragma once

#include <QLineEdit>
#include <QTimer>

class QLabel;
class QToolButton;

// The card search box of the my-lessons bar: it searches once the user has
// paused typing for two seconds, or at once on Return.
class KVSearchBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit KVSearchBox(QWidget* parent = nullptr);
    ~KVSearchBox() override;

    QToolButton* clearButton() const;
    const QTimer& debounceTimer() const;

signals:
    void signalSearchForFileCardsWith(QString text);

public slots:
    void updateCloseButton(const QString& text);
    void slotTimedOut();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_pClearButton;
    QLabel* m_pSearchIcon;
    QTimer m_debounceTimer;
};
