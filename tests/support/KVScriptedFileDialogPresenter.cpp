/*
 * Replaces the program's file dialog presenter while it lives, keeps each request for the test to
 * inspect and hands out the scripted names in the order they were added.
 */
#include "KVScriptedFileDialogPresenter.h"

KVScriptedFileDialogPresenter::KVScriptedFileDialogPresenter()
    : m_pPrevious(install(this))
{
}

KVScriptedFileDialogPresenter::~KVScriptedFileDialogPresenter()
{
    install(m_pPrevious);
}

void KVScriptedFileDialogPresenter::answer(const QString& fileName)
{
    m_answers << fileName;
}

QString KVScriptedFileDialogPresenter::present(const Request& request)
{
    m_requests << request;
    return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
}

QList<KVFileDialogPresenter::Request> KVScriptedFileDialogPresenter::requests() const
{
    return m_requests;
}
