/*
 * Keeps one access code and finds its user text on request, from the language table or, for codes
 * without an entry of their own here, from KVErrorService.
 */
#include "KVCommunicationErrorServiceErrorObj.h"

#include "KVErrorService.h"
#include "KVLanguageText.h"
#include "texts/network-transport.h"

// Without an argument the code is 501, so a default object yields the no-network text.
KVCommunicationErrorServiceErrorObj::KVCommunicationErrorServiceErrorObj(KVConnection::KVServiceAccessCode code)
    : m_errorCode(code)
{
}

KVConnection::KVServiceAccessCode KVCommunicationErrorServiceErrorObj::getErrorCode() const
{
    return m_errorCode;
}

QString KVCommunicationErrorServiceErrorObj::errorTextByEvaluatingErrorCode() const
{
    // The text is looked up on each call and not stored.
    switch (static_cast<int>(m_errorCode)) {
    case 0:
        return KVLanguageText::ui(KVTextId::CommunicationErrorNoError);
    case 410:
        return KVLanguageText::ui(KVTextId::CommunicationErrorUserCannotBeRegistered);
    case 501:
        return KVLanguageText::ui(KVTextId::CommunicationErrorNoNetwork);
    default:
        return KVErrorService::getInstance()->knownNetworkErrorUserText(m_errorCode);
    }
}
