/*
 * Builds the widget tree of the player and leaves pointers to its parts in the form's members. The
 * steps run from the outside in: the bordered content area first, then the title bar, the
 * placeholder and the control bar, each appended to the same vertical layout, so the order of the
 * calls is the order on the screen. Texts are set once every widget exists, and slots are
 * connected by object name last. Two small factories give the control bar's buttons and sliders
 * their common look.
 */
#include "Ui_KVVideostreamer.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

namespace {

const char* const PlainControlStyle = "background:none;border:none;font: 9pt \"Arial\";color:black;";
const char* const BareButtonStyle = "border:none;background:none;";
// This is Qt's own default for the maximum width and height of a widget, so it means "no limit" in
// that direction: setMaximumSize(LargestSize, 21) caps the height alone.
const int LargestSize = 16777215;

// Passing the parent to the constructor installs the layout on it and hands over ownership. A
// widget can have only one layout, so this is called once per widget. The zeros replace the
// spacing and margins the style would otherwise add.
template <typename Layout>
Layout* tightLayout(QWidget* parent, const char* name)
{
    auto* layout = new Layout(parent);
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Buttons carry their own look: the application's push-button look stays off them.
void overrideGlobalButtonStyle(QWidget* button)
{
    // A dynamic property is found by its name, so the spelling has to match the style sheet that
    // asks for it. Style sheets look at it when the widget is polished; a change after that needs
    // a new polish to show.
    button->setProperty("overrideGlobalButtonStyle", true);
}

QIcon fileIcon(const char* path)
{
    QIcon icon;
    // The empty size leaves the choice to the image itself. Only the normal, unchecked look is
    // supplied; QIcon falls back on it for the other states, so a checked button keeps this
    // picture until another icon is set.
    icon.addFile(QString::fromLatin1(path), QSize(), QIcon::Normal, QIcon::Off);
    return icon;
}

}

void Ui_KVVideostreamer::setupUi(QWidget* form)
{
    // The default name is given only to a form without one, so a name set by the caller survives.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("KVVideostreamer"));
    form->resize(429, 293);
    form->setStyleSheet(QString());
    verticalLayout = tightLayout<QVBoxLayout>(form, "verticalLayout");

    contentWidgetVideoStreamer = new QWidget(form);
    contentWidgetVideoStreamer->setObjectName(QStringLiteral("contentWidgetVideoStreamer"));
    // The selector names the widget by the object name set just above, which keeps the border off
    // the widgets inside. Changing one name without the other loses the border.
    contentWidgetVideoStreamer->setStyleSheet(
        QStringLiteral("QWidget#contentWidgetVideoStreamer {\n\tborder:1px solid lightgray;\n\tborder-radius:5px;\n}"));
    verticalLayout_3 = tightLayout<QVBoxLayout>(contentWidgetVideoStreamer, "verticalLayout_3");

    // Needs contentWidgetVideoStreamer and verticalLayout_3, as setupControlBar() does: both make
    // children of the former and append to the latter.
    setupTitleBar();

    playerPlaceholderWidget = new QWidget(contentWidgetVideoStreamer);
    playerPlaceholderWidget->setObjectName(QStringLiteral("playerPlaceholderWidget"));
    // With the control bar fixed in height, this policy lets the placeholder take the spare height
    // when the form grows.
    playerPlaceholderWidget->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // A style without a selector also applies to child widgets, so it reaches whatever is put into
    // the placeholder later.
    playerPlaceholderWidget->setStyleSheet(QStringLiteral("background:none"));
    playerPlaceholderLayout = tightLayout<QHBoxLayout>(playerPlaceholderWidget, "playerPlaceholderLayout");
    verticalLayout_3->addWidget(playerPlaceholderWidget);

    setupControlBar();

    verticalLayout->addWidget(contentWidgetVideoStreamer);

    // Must follow the two setup methods, since it uses widgets that they create.
    retranslateUi(form);
    // Finds the children by object name, so it has to come after all names are set. Signals sent
    // during the setup, such as the one from the volume slider's setValue(), do not reach slots
    // connected here.
    QMetaObject::connectSlotsByName(form);
}

void Ui_KVVideostreamer::setupTitleBar()
{
    titleWidget = new QWidget(contentWidgetVideoStreamer);
    titleWidget->setObjectName(QStringLiteral("titleWidget"));
    horizontalLayout = tightLayout<QHBoxLayout>(titleWidget, "horizontalLayout");

    labelPlayerTypeIcon = new QLabel(titleWidget);
    labelPlayerTypeIcon->setObjectName(QStringLiteral("labelPlayerTypeIcon"));
    labelPlayerTypeIcon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    labelPlayerTypeIcon->setMaximumSize(42, 21);
    labelPlayerTypeIcon->setStyleSheet(QString::fromLatin1(PlainControlStyle));
    labelPlayerTypeIcon->setPixmap(QPixmap(QStringLiteral(":/AV/VideoCategory")));
    labelPlayerTypeIcon->setScaledContents(false);
    horizontalLayout->addWidget(labelPlayerTypeIcon);

    labelTitle = new QLabel(titleWidget);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    labelTitle->setMaximumSize(LargestSize, 21);
    labelTitle->setStyleSheet(QStringLiteral("color:gray"));
    horizontalLayout->addWidget(labelTitle);

    // The expanding spacer takes the spare width and so pushes the two tool buttons after it to
    // the right edge.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);

    toolButtonVideoOptions = new QToolButton(titleWidget);
    toolButtonVideoOptions->setObjectName(QStringLiteral("toolButtonVideoOptions"));
    toolButtonVideoOptions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    toolButtonVideoOptions->setMinimumSize(0, 0);
    toolButtonVideoOptions->setMaximumSize(LargestSize, LargestSize);
    toolButtonVideoOptions->setIconSize(QSize(21, 21));
    overrideGlobalButtonStyle(toolButtonVideoOptions);
    horizontalLayout->addWidget(toolButtonVideoOptions);

    toolButtonSwitchToLearnview = new QToolButton(titleWidget);
    toolButtonSwitchToLearnview->setObjectName(QStringLiteral("toolButtonSwitchToLearnview"));
    toolButtonSwitchToLearnview->setIcon(fileIcon(":/images/Kalvorin_Icon"));
    toolButtonSwitchToLearnview->setIconSize(QSize(21, 21));
    overrideGlobalButtonStyle(toolButtonSwitchToLearnview);
    horizontalLayout->addWidget(toolButtonSwitchToLearnview);

    verticalLayout_3->addWidget(titleWidget);
}

void Ui_KVVideostreamer::setupControlBar()
{
    controlWidget = new QWidget(contentWidgetVideoStreamer);
    controlWidget->setObjectName(QStringLiteral("controlWidget"));
    // The fixed policy and the equal minimum and maximum height below hold the bar at 32 pixels;
    // only its width follows the form.
    controlWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    controlWidget->setMinimumSize(0, 32);
    controlWidget->setMaximumSize(LargestSize, 32);
    controlWidget->setStyleSheet(QString());
    controlLayout = tightLayout<QHBoxLayout>(controlWidget, "controlLayout");

    toolButtonPlayPause = createBarButton("toolButtonPlayPause", ":/AV/ButtonPlay");
    // Each click flips the checked state before clicked() is sent, so a slot for clicked() already
    // sees the new state.
    toolButtonPlayPause->setCheckable(true);
    controlLayout->addWidget(toolButtonPlayPause);
    toolButtonStop = createBarButton("toolButtonStop", ":/AV/ButtonStop");
    controlLayout->addWidget(toolButtonStop);

    // The factory sets no range, so the slider has QSlider's default of 0 to 99 until the player
    // sets one that suits the medium.
    widgetSeekSlider = createSlider("widgetSeekSlider");
    // Of the bar's parts this one asks for extra width, so the seek slider grows with the form
    // while the buttons and the volume slider keep theirs.
    widgetSeekSlider->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    widgetSeekSlider->setMaximumSize(LargestSize, 24);
    controlLayout->addWidget(widgetSeekSlider);

    labelTime = new QLabel(controlWidget);
    labelTime->setObjectName(QStringLiteral("labelTime"));
    // The label gets no more than its text needs. When the text grows, for instance by an hours
    // part, the seek slider gives up the width.
    labelTime->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    labelTime->setMinimumSize(0, 0);
    labelTime->setMaximumSize(LargestSize, 24);
    labelTime->setStyleSheet(QString());
    controlLayout->addWidget(labelTime);

    horizontalSpacer_2 = new QSpacerItem(4, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    controlLayout->addItem(horizontalSpacer_2);

    toolButtonMuteUnmute = new QPushButton(controlWidget);
    toolButtonMuteUnmute->setObjectName(QStringLiteral("toolButtonMuteUnmute"));
    toolButtonMuteUnmute->setMinimumSize(0, 0);
    toolButtonMuteUnmute->setMaximumSize(LargestSize, 24);
    toolButtonMuteUnmute->setStyleSheet(QString::fromLatin1(BareButtonStyle));
    toolButtonMuteUnmute->setIcon(fileIcon(":/AV/Mute"));
    // Checkable, so that toggled() can carry the muted state to the player.
    toolButtonMuteUnmute->setCheckable(true);
    overrideGlobalButtonStyle(toolButtonMuteUnmute);
    controlLayout->addWidget(toolButtonMuteUnmute);

    widgetVolumeSlider = createSlider("widgetVolumeSlider");
    widgetVolumeSlider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    widgetVolumeSlider->setMaximumSize(60, 24);
    // The top of the default range 0 to 99, so the slider starts at its right end. A larger value
    // would be cut to 99 unless the range were widened first.
    widgetVolumeSlider->setValue(99);
    controlLayout->addWidget(widgetVolumeSlider);

    pushButtonFullscreen = new QPushButton(controlWidget);
    pushButtonFullscreen->setObjectName(QStringLiteral("pushButtonFullscreen"));
    pushButtonFullscreen->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pushButtonFullscreen->setMaximumSize(30, 30);
    // Flat, and without text or icon here: the button stays blank until the player gives it an
    // icon.
    pushButtonFullscreen->setFlat(true);
    overrideGlobalButtonStyle(pushButtonFullscreen);
    controlLayout->addWidget(pushButtonFullscreen);

    resizeWidget = new QWidget(controlWidget);
    resizeWidget->setObjectName(QStringLiteral("resizeWidget"));
    layoutResizeLabel = tightLayout<QVBoxLayout>(resizeWidget, "layoutResizeLabel");
    verticalSpacer = new QSpacerItem(0, 100, QSizePolicy::Minimum, QSizePolicy::Minimum);
    layoutResizeLabel->addItem(verticalSpacer);
    labelResizeBottomRight = new QLabel(resizeWidget);
    labelResizeBottomRight->setObjectName(QStringLiteral("labelResizeBottomRight"));
    labelResizeBottomRight->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    labelResizeBottomRight->setMaximumSize(15, 15);
    labelResizeBottomRight->setPixmap(QPixmap(QStringLiteral(":/images/sizegrip")));
    // Scales the grip image to the label, which is at most 15 by 15 pixels, whatever size the
    // image has.
    labelResizeBottomRight->setScaledContents(true);
    layoutResizeLabel->addWidget(labelResizeBottomRight);
    controlLayout->addWidget(resizeWidget);

    verticalLayout_3->addWidget(controlWidget);
}

// The button becomes a child of controlWidget, which must exist by now, but is not put into the
// layout. The caller adds it, and thereby decides its place in the bar.
QPushButton* Ui_KVVideostreamer::createBarButton(const char* name, const char* icon)
{
    auto* button = new QPushButton(controlWidget);
    button->setObjectName(QString::fromLatin1(name));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMinimumSize(0, 0);
    button->setMaximumSize(30, 30);
    button->setStyleSheet(QString::fromLatin1(BareButtonStyle));
    button->setIcon(fileIcon(icon));
    overrideGlobalButtonStyle(button);
    return button;
}

// Like createBarButton(), leaves adding to the layout to the caller, along with size policy and
// maximum size, in which the two sliders differ.
QSlider* Ui_KVVideostreamer::createSlider(const char* name)
{
    auto* slider = new QSlider(controlWidget);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setMinimumSize(0, 0);
    slider->setStyleSheet(QString::fromLatin1(PlainControlStyle));
    slider->setOrientation(Qt::Horizontal);
    return slider;
}

// Calling this again, say after a change of language, also empties the title and puts the time
// back to its starting text, so the player has to set both again afterwards.
void Ui_KVVideostreamer::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("KVVideostreamer", "Form"));
    // A QLabel shows either a text or a pixmap. A text that is not empty would replace the icon
    // set in setupTitleBar(); the same holds for the resize grip below.
    labelPlayerTypeIcon->setText(QString());
    labelTitle->setText(QString());
    // A tool button shows its text only while it has no icon by default, so these dots are visible
    // on the options button until it gets one, but not on the learn view button, which has its
    // icon already.
    toolButtonVideoOptions->setText(QCoreApplication::translate("KVVideostreamer", "..."));
    toolButtonSwitchToLearnview->setText(QCoreApplication::translate("KVVideostreamer", "..."));
    toolButtonPlayPause->setText(QString());
    toolButtonStop->setText(QString());
    labelTime->setText(QCoreApplication::translate("KVVideostreamer", "00:00 / 00:00"));
    pushButtonFullscreen->setText(QString());
    labelResizeBottomRight->setText(QString());
}
