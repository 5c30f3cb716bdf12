#include "KVDialogPresenter.h"

#include <QDialog>

KVDialogPresenter* KVDialogPresenter::m_pInstalled = nullptr;

KVDialogPresenter::~KVDialogPresenter() = default;

int KVDialogPresenter::present(QDialog& dialog)
{
    return dialog.exec();
}

KVDialogPresenter* KVDialogPresenter::active()
{
    static KVDialogPresenter modalPresenter;
    return m_pInstalled ? m_pInstalled : &modalPresenter;
}

KVDialogPresenter* KVDialogPresenter::install(KVDialogPresenter* presenter)
{
    KVDialogPresenter* previous = m_pInstalled;
    m_pInstalled = presenter;
    return previous;
}
