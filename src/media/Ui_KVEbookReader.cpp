/*
 * Puts a single layout without margins or spacing on the reader, so that whatever is added later
 * fills it to the edges, then sets the title and connects slots by name.
 */
#include "Ui_KVEbookReader.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QWidget>

void Ui_KVEbookReader::setupUi(QWidget* reader)
{
    // A name given by the caller stays.
    if (reader->objectName().isEmpty())
        reader->setObjectName(QStringLiteral("KVEbookReader"));
    reader->resize(483, 372);
    ebookLayout = new QHBoxLayout(reader);
    ebookLayout->setObjectName(QStringLiteral("ebookLayout"));
    ebookLayout->setSpacing(0);
    ebookLayout->setContentsMargins(0, 0, 0, 0);
    retranslateUi(reader);
    QMetaObject::connectSlotsByName(reader);
}

void Ui_KVEbookReader::retranslateUi(QWidget* reader)
{
    reader->setWindowTitle(QCoreApplication::translate("KVEbookReader", "Form", nullptr));
}
