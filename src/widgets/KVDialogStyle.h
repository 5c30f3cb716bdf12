#pragma once

class QWidget;

// The look shared by the program's dark dialog boxes.
class KVDialogStyle
{
public:
    // Sets the dialog style sheet resource on the widget; a resource that
    // cannot be read leaves the widget unstyled.
    static void applyDialogStyleSheet(QWidget* widget);
    // Lets the style sheet paint the widget's background, border and radius.
    static void paintStyledBackground(QWidget* widget);
    // Boxes of a fixed size: polish and lay the box out before its window is
    // created, so that the window starts at its final size instead of being
    // resized once it is on screen.
    static void settleSizeBeforeShowing(QWidget* widget);

    static const char* const DialogStyleSheetPath;
};
