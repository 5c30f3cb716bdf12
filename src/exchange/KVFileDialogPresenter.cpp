#include "KVFileDialogPresenter.h"

KVFileDialogPresenter* KVFileDialogPresenter::m_pInstalled = nullptr;

KVFileDialogPresenter::~KVFileDialogPresenter() = default;

QString KVFileDialogPresenter::present(const Request& request)
{
    if (request.mode == Mode::Open)
        return QFileDialog::getOpenFileName(request.parent, request.caption, request.directory, request.filter,
                                            request.selectedFilter, request.options);
    return QFileDialog::getSaveFileName(request.parent, request.caption, request.directory, request.filter,
                                        request.selectedFilter, request.options);
}

KVFileDialogPresenter* KVFileDialogPresenter::active()
{
    static KVFileDialogPresenter platformPresenter;
    return m_pInstalled ? m_pInstalled : &platformPresenter;
}

KVFileDialogPresenter* KVFileDialogPresenter::install(KVFileDialogPresenter* presenter)
{
    KVFileDialogPresenter* previous = m_pInstalled;
    m_pInstalled = presenter;
    return previous;
}
