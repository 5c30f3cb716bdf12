#pragma once

#include <QPushButton>

class QPixmap;

// The program logo in the main toolbar; it shows a lighter image while the
// pointer is over it.
class KVLogoPushButton : public QPushButton
{
public:
    KVLogoPushButton();
    ~KVLogoPushButton() override;

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap* m_pHoverImage;
    QPixmap* m_pNormalImage;
};
