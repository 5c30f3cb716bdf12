#pragma once

// A narrow seam to something a test must be able to answer or replace
// (modal dialogs, file dialogs, printers): the default does the real thing,
// a test installs its own for as long as it lives.
template <typename Seam>
class KVSeam
{
public:
    static Seam* active()
    {
        static Seam real;
        return s_pInstalled ? s_pInstalled : &real;
    }

    // The one a test installed, or null.
    static Seam* installed()
    {
        return s_pInstalled;
    }

    // Makes the seam the active one (null: the real one) and returns the one it replaces.
    static Seam* install(Seam* seam)
    {
        Seam* previous = s_pInstalled;
        s_pInstalled = seam;
        return previous;
    }

private:
    static inline Seam* s_pInstalled = nullptr;
};
