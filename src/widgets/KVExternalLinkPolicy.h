#pragma once

class QUrl;

// The one rule for links that leave the program: only web and mail links are
// handed to the system; any other scheme (file:, custom handlers) is refused
// and logged, so that a document can never start a local program.
class KVExternalLinkPolicy
{
public:
    // Windows a page opens reach the browser only: a mail link there would
    // start the mail program without the user having asked for it.
    enum Reach { WebAndMail, WebOnly };

    static bool isAllowed(const QUrl& url, Reach reach = WebAndMail);
    // Returns whether the link was handed on.
    static bool open(const QUrl& url, Reach reach = WebAndMail);
};
