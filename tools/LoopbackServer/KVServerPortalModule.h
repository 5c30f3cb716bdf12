#pragma once

#include "KVServerModule.h"

// The single-sign-on portal: a start page with a login form whose POST sets
// the session cookie and leads to the home page (or shows the form again with
// its message), a browse page, logout, and a page that sends the browser on
// by itself.
class KVServerPortalModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    KVLoopbackReply logIn(KVServerCall& call);
    static KVLoopbackReply loginPage(const QString& message, const QString& email, int status = 200);
    KVLoopbackReply logOut(KVServerCall& call);
    KVLoopbackReply page(KVServerCall& call, const QString& title);
    static KVLoopbackReply leavingPage(const KVServerCall& call);
    static KVLoopbackReply html(const QString& title, const QString& content, int status = 200);
    static KVLoopbackReply redirect(const QByteArray& location, const QByteArray& cookie = QByteArray());
};
