/*
 * Turns a request into the static QFileDialog call for its mode: Open asks for an existing file,
 * Save accepts a new name, and both block until answered.
 */
#include "KVFileDialogPresenter.h"

KVFileDialogPresenter::~KVFileDialogPresenter() = default;

QString KVFileDialogPresenter::present(const Request& request)
{
    if (request.mode == Mode::Open)
        return QFileDialog::getOpenFileName(request.parent, request.caption, request.directory, request.filter,
                                            request.selectedFilter, request.options);
    return QFileDialog::getSaveFileName(request.parent, request.caption, request.directory, request.filter,
                                        request.selectedFilter, request.options);
}
