#pragma once

#include <QWidget>

class QLabel;

// The home page, page 0 of the main window: it greets the signed-in user.
class KVNewHomeview : public QWidget
{
    Q_OBJECT

public:
    explicit KVNewHomeview(QWidget* parent = nullptr);
    ~KVNewHomeview() override;

    void setUsername(const QString& name);
    QString username() const;
    QLabel* welcomeLabel() const;

public slots:
    void retranslateUi();

private:
    QLabel* m_pWelcomeLabel;
    QString m_username;
};
