/*
 * Plays a small login portal for a browser. Logging in creates a session in the store and hands
 * its token to the browser as a cookie; the home and browse pages look the account up from that
 * cookie on each request, and logging out ends the session and expires the cookie. The pages share
 * one HTML frame, and the leave page needs no session.
 */
#include "KVServerPortalModule.h"

#include <algorithm>

#include <QDateTime>
#include <QLocale>
#include <QUrlQuery>

#include "KVServerApplication.h"

namespace {
// The LL suffix makes the product 64 bits wide: 30 days are 2,592,000,000 ms, more than a 32-bit
// int holds.
const qint64 SessionLifetimeMilliseconds = 30LL * 24 * 60 * 60 * 1000;
const QString StartPage = QStringLiteral("/portal/");

// Formats a time for a cookie's Expires attribute. The C locale keeps day and month names English
// whatever the system language, and UTC makes the fixed "GMT" true: 0 gives "Thu, 01 Jan 1970
// 00:00:00 GMT".
QString cookieDate(qint64 milliseconds)
{
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC),
                                 QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}
}

void KVServerPortalModule::registerCalls(KVServerCallTable& table)
{
    table.add("GET", QStringLiteral("/portal/?"), KVServerCallTable::Portal,
              [](KVServerCall&) { return loginPage(QString(), QString()); });
    table.add("POST", QStringLiteral("/portal/login"), KVServerCallTable::Portal,
              [this](KVServerCall& call) { return logIn(call); });
    table.add("GET", QStringLiteral("/portal/home"), KVServerCallTable::Portal,
              [this](KVServerCall& call) { return page(call, QStringLiteral("Startseite")); });
    table.add("GET", QStringLiteral("/portal/browse"), KVServerCallTable::Portal,
              [this](KVServerCall& call) { return page(call, QStringLiteral("Inhalte")); });
    table.add("GET", QStringLiteral("/portal/logout"), KVServerCallTable::Portal,
              [this](KVServerCall& call) { return logOut(call); });
    table.add("GET", QStringLiteral("/portal/leave"), KVServerCallTable::Portal,
              [](KVServerCall& call) { return leavingPage(call); });
}

KVLoopbackReply KVServerPortalModule::logIn(KVServerCall& call)
{
    const QUrlQuery form(QString::fromUtf8(call.body));
    const QString email = form.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded);
    const QString password = form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    const KVServerStore::Account account = m_server.store().accountByEmail(email);
    // An unknown address, a wrong password and a locked or deactivated account get the same
    // message, so the page does not tell which it was.
    if (!m_server.store().passwordMatches(account, password) || account.locked || account.deactivated)
        return loginPage(QStringLiteral("Die Anmeldung ist fehlgeschlagen."), email, 401);
    // The same moment goes to the stored session and to the cookie, so that both carry one expiry.
    const qint64 expiresAt = KVServerApplication::now() + SessionLifetimeMilliseconds;
    const QString token = m_server.store().createSession(account.id, expiresAt);
    QByteArray cookie = KVServerApplication::SessionCookieName.toLatin1() + '=' + token.toLatin1()
                        + "; Path=/; HttpOnly; Expires=" + cookieDate(expiresAt).toLatin1();
    // Over plain HTTP a browser may reject or withhold a cookie marked Secure, and the login would
    // be lost, so the mark is set with TLS only.
    if (m_server.isTls())
        cookie += "; Secure";
    return redirect("/portal/home", cookie);
}

// After a failed attempt the message stands above the form, which keeps the
// e-mail address, so that the user can try again.
KVLoopbackReply KVServerPortalModule::loginPage(const QString& message, const QString& email, int status)
{
    const QString messageParagraph =
        message.isEmpty() ? QString() : QStringLiteral("<p class=\"message\">%1</p>").arg(message.toHtmlEscaped());
    // The arg() call belongs to the form literal alone and runs before the concatenation, so a
    // "%1" within the message is not taken for a placeholder. The address is escaped because it
    // stands inside a quoted attribute.
    return html(QStringLiteral("Anmelden"),
                messageParagraph
                    + QStringLiteral("<form method=\"post\" action=\"/portal/login\">"
                                     "<label>E-Mail <input name=\"email\" type=\"email\" value=\"%1\"></label>"
                                     "<label>Passwort <input name=\"password\" type=\"password\"></label>"
                                     "<button type=\"submit\">Anmelden</button></form>")
                          .arg(email.toHtmlEscaped()),
                status);
}

KVLoopbackReply KVServerPortalModule::logOut(KVServerCall& call)
{
    // Ending the session in the store makes a copied token useless too. The reply then overwrites
    // the cookie with an empty value and a date in 1970, on which the browser deletes it; name and
    // path must equal those set at login, or the old cookie would stay.
    m_server.store().endSession(KVServerApplication::cookie(call.request, KVServerApplication::SessionCookieName));
    return redirect(StartPage.toLatin1(), KVServerApplication::SessionCookieName.toLatin1()
                                              + "=; Path=/; HttpOnly; Expires=" + cookieDate(0).toLatin1());
}

// Serves both the home and the browse page, which differ in their title only. Without a session
// that leads to a valid account, the browser is sent to the login form.
KVLoopbackReply KVServerPortalModule::page(KVServerCall& call, const QString& title)
{
    const KVServerStore::Account account = m_server.store().accountById(m_server.sessionAccount(call.request));
    if (!account.isValid())
        return redirect(StartPage.toLatin1());
    return html(title, QStringLiteral("<p>Angemeldet als %1.</p><a href=\"/portal/browse\">Inhalte</a> "
                                      "<a href=\"/portal/logout\">Abmelden</a>")
                           .arg(account.email.toHtmlEscaped()));
}

// A portal page that sends the browser on by itself: "how" is "meta",
// "script", "redirect" or "form", "to" the address it sends it to.
KVLoopbackReply KVServerPortalModule::leavingPage(const KVServerCall& call)
{
    const QString how = call.request.queryValue(QStringLiteral("how"));
    const QString target = call.request.queryValue(QStringLiteral("to"));
    // No line break may reach the header.
    const bool targetIsPlain =
        std::none_of(target.cbegin(), target.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (!targetIsPlain)
        return html(QStringLiteral("Weiter"), QStringLiteral("<p>Unbekanntes Ziel.</p>"), 400);
    // This must come before the escaping below: the Location header is not HTML, and an "&" turned
    // into "&amp;" would change the address.
    if (how == QLatin1String("redirect"))
        return redirect(target.toUtf8());
    const QString attribute = target.toHtmlEscaped();
    QString content;
    // Each variant takes the escaped address inside a double-quoted attribute. The script reads it
    // back from data-to rather than having it written into its source, where HTML escaping would
    // not fit.
    if (how == QLatin1String("meta"))
        content = QStringLiteral("<meta http-equiv=\"refresh\" content=\"0; url=%1\">");
    else if (how == QLatin1String("script"))
        content = QStringLiteral("<p id=\"to\" data-to=\"%1\"></p>"
                                 "<script>location.href = document.getElementById('to').dataset.to;</script>");
    else if (how == QLatin1String("form"))
        content = QStringLiteral("<form method=\"post\" action=\"%1\"><input type=\"hidden\" name=\"from\" "
                                 "value=\"portal\"></form><script>document.forms[0].submit();</script>");
    else
        return html(QStringLiteral("Weiter"), QStringLiteral("<p>Unbekannte Art.</p>"), 400);
    return html(QStringLiteral("Weiter"), content.arg(attribute));
}

// Puts title and content in unescaped, so callers must escape whatever comes from a request or an
// account. The two-argument arg() fills both places in one pass, which leaves a "%1" inside the
// content untouched.
KVLoopbackReply KVServerPortalModule::html(const QString& title, const QString& content, int status)
{
    KVLoopbackReply reply = KVLoopbackReply::status(
        status, QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                               "<body><h1>%1</h1>%2</body></html>")
                    .arg(title, content)
                    .toUtf8());
    reply.addHeader("Content-Type", "text/html; charset=utf-8");
    return reply;
}

// Without a cookie no Set-Cookie header is sent, so the browser keeps the one it has.
KVLoopbackReply KVServerPortalModule::redirect(const QByteArray& location, const QByteArray& cookie)
{
    KVLoopbackReply reply = KVLoopbackReply::redirect(location);
    if (!cookie.isEmpty())
        reply.addHeader("Set-Cookie", cookie);
    return reply;
}
