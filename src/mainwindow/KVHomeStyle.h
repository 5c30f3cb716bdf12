#pragma once

#include <QIcon>
#include <QString>

class QWidget;

// The home page's style sheet, which its columns, rows and headers share.
class KVHomeStyle
{
public:
    // The whole resource as UTF-8 text; empty when it cannot be read.
    static QString resourceText(const QString& path);
    static void applyHomeStyleSheet(QWidget* widget);
    // The image scaled to fit into the box; no icon for an empty path.
    static QIcon fittedIcon(const QString& path, const QSize& box);

    static const char* const HomeStyleSheetPath;
};
