/*
 * Registers the wrapper pointer types with Qt's meta-type system under fixed names, the writer's
 * set building on the reader's.
 */
#include "KVXMLWrapperTypes.h"

#include <QMetaType>

#include "KVXML_AnswerInputItem.h"
#include "KVXML_Category.h"
#include "KVXML_FileCard.h"
#include "KVXML_Lesson.h"
#include "KVXML_MCAnswer.h"
#include "KVXML_Media.h"

void KVXMLWrapperTypes::registerReaderNames()
{
    qRegisterMetaType<KVXML_Category*>("KVXML_CATEGORY_STAR");
    qRegisterMetaType<KVXML_Lesson*>("KVXML_LESSON_STAR");
    // Text and multiple choice cards share one C++ type, so KVXML_FileCard* is registered twice,
    // once under each name.
    qRegisterMetaType<KVXML_FileCard*>("KVXML_TEXTFILECARD_STAR");
    qRegisterMetaType<KVXML_FileCard*>("KVXML_MULTIPLECHOICEFILECARD_STAR");
    qRegisterMetaType<KVXML_Media*>("KVXML_MEDIA_STAR");
}

void KVXMLWrapperTypes::registerWriterNames()
{
    registerReaderNames();
    qRegisterMetaType<KVXML_MCAnswer*>("KVXML_MCANSWER_STAR");
    qRegisterMetaType<KVXML_AnswerInputItem*>("KVXML_ANSWERINPUTITEM_STAR");
}
