#pragma once

#include <QObject>
#include <QString>

#include "KVUser.h"

// The owner of the current user: the one KVUser that every part of the
// program reaches once somebody has signed in. It signs in locally through
// the user service and keeps the stored password forms for automatic login,
// both in the private settings store.
class KVUserController : public QObject
{
    Q_OBJECT

public:
    static KVUserController* instance();

    // Throws the user service's KVException; "Lastuser" and "Autologin" are
    // written only after a successful sign-in.
    KVUser* loginUser(QString& name, QString& password, bool& autologin);
    void storeAutologinPasswordPlainText(QString password);
    bool overrideLocalLoginPasswordPlainText(QString password);

    static const QString TagLoginMask;

public slots:
    KVUser* getCurrentUser();

private:
    KVUserController();
    ~KVUserController() override;

    KVUser m_currentUser;
};
