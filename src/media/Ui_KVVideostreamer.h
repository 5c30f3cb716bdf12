/*
 * Holds plain pointers to the parts of the player's form, which setupUi() fills by way of the
 * private helpers. The widgets belong to the form passed in, not to this object: deleting the
 * object leaves them alone, and the pointers dangle once the form is gone.
 */
#pragma once

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The form of the video player: a bordered area with the title bar, the
// placeholder the player puts its picture into, and the control bar.
class Ui_KVVideostreamer
{
public:
    // None of these pointers has a starting value, so they must not be read, nor retranslateUi()
    // called, before setupUi() has run.
    QVBoxLayout* verticalLayout;
    QWidget* contentWidgetVideoStreamer;
    QVBoxLayout* verticalLayout_3;
    QWidget* titleWidget;
    QHBoxLayout* horizontalLayout;
    QLabel* labelPlayerTypeIcon;
    QLabel* labelTitle;
    QSpacerItem* horizontalSpacer;
    QToolButton* toolButtonVideoOptions;
    QToolButton* toolButtonSwitchToLearnview;
    QWidget* playerPlaceholderWidget;
    QHBoxLayout* playerPlaceholderLayout;
    QWidget* controlWidget;
    QHBoxLayout* controlLayout;
    QPushButton* toolButtonPlayPause;
    QPushButton* toolButtonStop;
    QSlider* widgetSeekSlider;
    QLabel* labelTime;
    QSpacerItem* horizontalSpacer_2;
    QPushButton* toolButtonMuteUnmute;
    QSlider* widgetVolumeSlider;
    QPushButton* pushButtonFullscreen;
    QWidget* resizeWidget;
    QVBoxLayout* layoutResizeLabel;
    QSpacerItem* verticalSpacer;
    QLabel* labelResizeBottomRight;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);

private:
    void setupTitleBar();
    void setupControlBar();
    QPushButton* createBarButton(const char* name, const char* icon);
    QSlider* createSlider(const char* name);
};
