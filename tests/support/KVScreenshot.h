#pragma once

#include <QString>

class QWidget;

// Writes a picture of a window for the developer to look at, over grey, as
// <name>.png into the folder named by KV_SCREENSHOT_DIR; without it, nothing.
class KVScreenshot
{
public:
    static void save(QWidget& window, const QString& name);
    // The whole screen, for several windows at once or a web view under Xvfb.
    static void saveScreen(const QString& name);
};
