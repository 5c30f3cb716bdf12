#pragma once

#include <QObject>
#include <QRegion>

class QLineEdit;
class QMenu;
class QSize;

// Makes the program's menus translucent, so that the rounded frame of the
// application style sheet shows, and gives line edits a context menu whose
// entries speak the program language.
class KVTranslucentMenu : public QObject
{
    Q_OBJECT

public:
    static KVTranslucentMenu* getInstance();

    void apply(QMenu& menu);
    // Prepares every descendant of root, not root itself.
    void apply(const QObject& root);

    bool eventFilter(QObject* watched, QEvent* event) override;

    static QRegion roundedCorners(const QSize& size, int radius, bool topLeft, bool topRight, bool bottomLeft,
                                  bool bottomRight);

public slots:
    void slotAboutToShow();

private:
    KVTranslucentMenu() = default;

    bool showLineEditMenu(QLineEdit& lineEdit, const QPoint& globalPosition);
    static void translateEntries(QMenu& menu, bool readOnly);

    static KVTranslucentMenu instance;
};
