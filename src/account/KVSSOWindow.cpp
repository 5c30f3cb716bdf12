/*
 * Turns a close request into a signal and stays open.
 */
#include "KVSSOWindow.h"

#include <QCloseEvent>

KVSSOWindow::KVSSOWindow(QWidget* parent)
    : QWidget(parent)
{
}

void KVSSOWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    emit signalHideSSOWindowClicked();
}
