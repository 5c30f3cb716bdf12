#pragma once

#include <QWidget>

class QMovie;
class Ui_KVLoadingSymbol;

// An animated spinner in a label, idle until started.
class KVLoadingSymbol : public QWidget
{
    Q_OBJECT

public:
    explicit KVLoadingSymbol(QWidget* parent = nullptr);
    ~KVLoadingSymbol() override;

    void initLabel();
    void start();
    void stop();
    // A paused or stopped animation is not running.
    bool isRunning() const;

    static const char* const AnimationPath;

private:
    Ui_KVLoadingSymbol* m_pUi;
    QMovie* m_pMovie = nullptr;
};
