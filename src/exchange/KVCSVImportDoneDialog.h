#pragma once

#include <QDialog>
#include <QPoint>
#include <QStringList>

class Ui_KVCSVImportDoneDialog;

// The small frameless box with the outcome of a CSV import: a title, a
// message and, on request, the importer's notes on single rows. Dragged by
// the mouse.
class KVCSVImportDoneDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KVCSVImportDoneDialog(QWidget* parent = nullptr);
    ~KVCSVImportDoneDialog() override;

    void setContent(const QString& title, const QString& text, const QStringList& details);

public slots:
    void on_pushButtonShowHideDetails_clicked();
    void on_pushButtonOk_clicked();
    void retranslateUserInterface();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_KVCSVImportDoneDialog* m_pUi;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
