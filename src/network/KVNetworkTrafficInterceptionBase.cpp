/*
 * Hands the message interceptors the current user's name, looked up at each call, so that a change
 * of user counts at once.
 */
#include "KVNetworkTrafficInterceptionBase.h"

#include "KVUser.h"
#include "KVUserController.h"

KVNetworkTrafficInterceptionBase::KVNetworkTrafficInterceptionBase(QObject* parent)
    : QObject(parent)
{
}

KVNetworkTrafficInterceptionBase::~KVNetworkTrafficInterceptionBase() = default;

QString KVNetworkTrafficInterceptionBase::currentUserName()
{
    return KVUserController::instance()->getCurrentUser()->getName();
}
