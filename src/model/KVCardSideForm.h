#pragma once

#include <QString>
#include <QVector>

#include "KVHtmlProcessor.h"

// Converts the rich-text sides of one card or option between the local form
// of the card editor and the server form, font sizes included. A side that
// cannot be converted is never handed on half-converted: the reading
// direction gives the side as it was, the writing direction keeps the old
// one, and failed() tells the reader or writer of the sides (synchronisation,
// export) to store or send none of them.
class KVCardSideForm
{
public:
    QString toServerForm(const QString& localHtml, bool vocabulary) const;
    // The local form of serverHtml, or currentHtml when it cannot be made.
    QString toLocalForm(const QString& serverHtml, bool vocabulary, const QString& currentHtml) const;
    bool failed() const;

    // Lets the JSON mapping be measured and tested apart from the HTML
    // conversion, which has tests and a benchmark of its own.
    static void setConversionEnabled(bool enabled);
    static bool isConversionEnabled();

    // A page of downloaded sides in the server form, converted on all cores
    // before its cards read them; forgetPrepared() once they are read.
    static void prepareLocalForms(const QVector<KVHtmlProcessor::LocalSide>& serverSides);
    static void forgetPrepared();

private:
    mutable bool m_failed = false;
    static bool m_conversionEnabled;
};
