/*
 * Collects developer output in two ways: text appended to files in the developer folder, and
 * messages shown in windows kept by name. A window is built when its name is first used and then
 * receives each later message for that name. File output goes through appendToFile, which rewrites
 * the whole file and only logs a warning on failure.
 */
#include "KVDevTools.h"

#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>

#include "KVLogger.h"
#include "KVSaveFile.h"
#include "KVSettingsService.h"

KVDevTools::KVDevTools(QObject* parent)
    : QObject(parent)
{
}

KVDevTools::~KVDevTools()
{
    // The windows have no parent widget, so nothing else frees them. One obtained by calling
    // initDebugView directly is not in the map and belongs to its caller.
    qDeleteAll(m_debugWindows);
}

void KVDevTools::saveLog(QString content, QString label)
{
    appendToFile(htmlDumpFilePath(),
                 QStringLiteral("\n\nHTML ::::::::::::::::::::>>>>>>>>>>>>>>>>>>>>>>>>: ") + label
                     + QStringLiteral("\n\n") + content
                     + QStringLiteral("\n\nHTML ::::::::::::::::::::<<<<<<<<<<<<<<<<<--------------:\n\n")
                     + QStringLiteral("\n"));
}

void KVDevTools::saveFile(QString content, QString fileName)
{
    appendToFile(developerFolder() + QLatin1Char('/') + fileName, content);
}

QString KVDevTools::loadFile(QString fileName)
{
    QFile file(m_baseFolder + fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void KVDevTools::logWindows(QString message, QString windowName)
{
    if (!m_debugWindows.contains(windowName))
        m_debugWindows.insert(windowName, initDebugView());
    // The view is found through its window, because m_pLogView points only to the one built last.
    // This relies on each window holding a single QPlainTextEdit.
    m_debugWindows.value(windowName)->findChild<QPlainTextEdit*>()->appendPlainText(message);
}

QWidget* KVDevTools::initDebugView()
{
    auto* window = new QWidget;
    auto* logout = new QPushButton(QStringLiteral("Logout"), window);
    m_pLogView = new QPlainTextEdit(window);
    m_pLogView->setPlaceholderText(QStringLiteral("Logmessages.."));
    m_pLogView->resize(1020, 600);
    m_pLogView->move(5, 40);
    m_pLogView->setFocus();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(logout);
    auto* layout = new QBoxLayout(QBoxLayout::TopToBottom, window);
    layout->addLayout(buttons);
    layout->addItem(new QSpacerItem(20, 20));
    layout->addWidget(m_pLogView);
    layout->addItem(new QSpacerItem(20, 20));

    window->show();
    window->resize(1024, 700);
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // The size must be set before this line, which centres it: 1024 by 700 in a free area of 1920
    // by 1080 starting at 0,0 lands at 448,190.
    window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(), screen->availableGeometry()));
    return window;
}

QString KVDevTools::developerFolder()
{
    return KVSettingsService::getDefaultKalvorinUserDataDir() + QStringLiteral("/developer");
}

QString KVDevTools::htmlDumpFilePath()
{
    return developerFolder() + QStringLiteral("/html-dump.html");
}

void KVDevTools::appendToFile(const QString& path, const QString& text)
{
    QByteArray content;
    QFile previous(path);
    // A file that does not exist yet leaves the content empty, so the first call creates it with
    // the new text alone.
    if (previous.open(QIODevice::ReadOnly))
        content = previous.readAll();
    content += text.toUtf8();
    // Opening a file for writing does not create its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    KVSaveFile file(path);
    // The order matters: commit runs only after all bytes were accepted, so a short write is never
    // committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        KVLogger::instance()->logWarning(QStringLiteral("KVDevTools: Could not write %1.").arg(path));
}
