#pragma once

#include <QMainWindow>

#include "KVUpdaterUi.h"

// The main window. It stays hidden until a user has signed in; for now it
// carries only what the start-up wires: the update window, the sign-out and
// re-authentication signals and the synchronisation slot.
class KVMainView : public QMainWindow
{
    Q_OBJECT

public:
    explicit KVMainView(QWidget* parent = nullptr);
    ~KVMainView() override;

    KVUpdaterUi& updaterUi();

signals:
    void signalUserSignedOut();
    void signalReAuthSSO();

public slots:
    void slotStartSync();

private:
    KVUpdaterUi m_updaterUi;
};
