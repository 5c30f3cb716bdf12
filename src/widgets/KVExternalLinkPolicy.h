#pragma once

class QUrl;

// The one rule for links that leave the program: only web and mail links are
// handed to the system; any other scheme (file:, custom handlers) is refused
// and logged, so that a document can never start a local program.
class KVExternalLinkPolicy
{
public:
    // Windows that a page opens may reach the web browser only; links in card
    // texts may also name the file-transfer and news schemes the link dialog offers.
    enum Reach { WebAndMail, WebOnly, CardLinks };

    static bool isAllowed(const QUrl& url, Reach reach = WebAndMail);
    // Returns whether the link was handed on.
    static bool open(const QUrl& url, Reach reach = WebAndMail);
};
