#pragma once

#include <QAction>
#include <QString>

// A palette action that inserts one LaTeX snippet.
class KVFormulaButton : public QAction
{
    Q_OBJECT

public:
    KVFormulaButton(QString iconFile, QString formula, QString toolTip);

    QString formula() const;

    static const QString IconFolder;

signals:
    void signalClicked(QString formula);

public slots:
    void slotEmitClicked();

private:
    QString m_formula;
};
