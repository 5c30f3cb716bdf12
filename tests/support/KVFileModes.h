#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>

// File modes as the system reports them, for checks that the user's files
// are the user's alone.
class KVFileModes
{
public:
    // The permission bits of the path itself (a link is not followed), -1 when missing.
    static int of(const QString& path);
    // The entries below folder, and folder itself, that are not 0700 (folders)
    // or 0600 (files), each as "relative path mode"; links are skipped.
    static QStringList notPrivate(const QString& folder);

    // Sets the umask while it lives, as a user's session would have it.
    class Umask
    {
    public:
        explicit Umask(mode_t mask);
        ~Umask();

    private:
        mode_t m_previous;
    };
};
