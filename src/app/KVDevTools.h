#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QPlainTextEdit;
class QWidget;

// Developer aids: named windows that collect log messages, and text dumps in
// the developer folder of the per-user data folder.
class KVDevTools : public QObject
{
    Q_OBJECT

public:
    explicit KVDevTools(QObject* parent = nullptr);
    ~KVDevTools() override;

    // Appends the content with the label between markers to the HTML dump file.
    void saveLog(QString content, QString label);
    // Appends the content to the file of that name in the developer folder.
    void saveFile(QString content, QString fileName);
    // Empty when the file cannot be read.
    QString loadFile(QString fileName);
    void logWindows(QString message, QString windowName);
    QWidget* initDebugView();

    static QString developerFolder();
    static QString htmlDumpFilePath();

private:
    static void appendToFile(const QString& path, const QString& text);

    QMap<QString, QWidget*> m_debugWindows;
    QString m_baseFolder;
    QPlainTextEdit* m_pLogView = nullptr;
};
