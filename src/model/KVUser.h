/*
 * Declares the account object that ties login data to a list of categories. The properties expose
 * name, digest, cloud id and status under fixed names through Qt's meta-object system, so renaming
 * one changes what code that looks it up by name finds. Category pointers handed out stay the
 * property of the account and become invalid once clear or the destructor has deleted the
 * categories.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include "KVBusinessLogicObject.h"
#include "KVBusinessLogicObjectList.h"

class KVCategory;

// The local account: login name, password digest and the categories it owns.
class KVUser : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(QString username READ getName WRITE setName)
    Q_PROPERTY(QString password READ getPasswordHash WRITE setPasswordMd5)
    Q_PROPERTY(QString userid READ getUserCloudID WRITE setUserCloudID)
    Q_PROPERTY(QString status READ getStatusForJSON WRITE setStatusForJSON)

public:
    explicit KVUser(QObject* parent = nullptr);
    ~KVUser() override;

    QString getName() const;
    void setName(const QString& name);
    QString getPasswordHash() const;
    // Takes the digest as it is (the digest bytes as Latin-1 characters).
    void setPasswordMd5(const QString& passwordHash);
    QUuid getUuid() const;
    void setUuid(const QUuid& uuid);
    QString getUserCloudID() const;
    void setUserCloudID(const QString& userCloudID);
    bool isConfirmed() const;
    void setConfirmed(bool confirmed);
    // Overwrites both strings of the caller, also with empty names.
    void getFirstAndLastName(QString& firstName, QString& lastName) const;
    void setFirstAndLastName(const QString& firstName, const QString& lastName);
    void setLastSyncTry(const QDateTime& lastSyncTry);
    qint64 getLastSyncTryMSecondsSince1970() const;
    void setLastSyncTryMSecondsSince1970(qint64 milliseconds);

    // The live list, not a copy: a category added here directly skips the unique title and the
    // cloud id that createCategory sets.
    KVBusinessLogicObjectList<KVCategory>& getCategorys();
    // A copy of the list with the same category pointers; changing the copy leaves the account's
    // list as it is.
    QList<KVCategory*> getCategoryList() const;
    bool hasNoCategories() const;
    KVCategory* getCategory(const int& id) const;
    // The category with that title, else the first one; null without categories.
    KVCategory* getCategory(const QString& title) const;
    KVCategory* createCategory(const QString& title, int isDeletable);
    void removeCategory(KVCategory* category);

    bool checkPasswordPlainText(const QString& password) const;
    static QString passwordDigest(const QString& password);

    // Also run by the destructor, so it must work on an account that is already empty.
    void clear() override;

private:
    QString m_name;
    QString m_passwordHash;
    QUuid m_uuid;
    // Deletes its categories in clear, unlike m_createdCategories, which only refers to them.
    KVBusinessLogicObjectList<KVCategory> m_categories;
    QString m_userCloudID;
    bool m_confirmed = false;
    QList<KVCategory*> m_createdCategories;
    QString m_firstName;
    QString m_lastName;
    QDateTime m_lastSyncTry;
};
