#pragma once

#include <QWidget>

#include "KVConnection.h"

class QHBoxLayout;
class QSpacerItem;

// Lies over the main window while long work runs: dims what is beneath,
// takes its mouse input and may hold one widget in the middle.
class KVOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit KVOverlay(QWidget* parent = nullptr);
    ~KVOverlay() override;

    void setOpacity(double opacity);
    void setOverlayType(KVConnection::KVOverlayType type);
    void setContentWidget(QWidget* widget);
    // The removed widget stays a child of the overlay.
    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_pLayout;
    QWidget* m_pContentWidget = nullptr;
    KVConnection::KVOverlayType m_overlayType = KVConnection::KVOverlayTypePlain;
    QSpacerItem* m_pLeftSpacer = nullptr;
    QSpacerItem* m_pRightSpacer = nullptr;
    double m_opacity = 0.7;
};
