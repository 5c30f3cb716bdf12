/*
 * Keeps a category's fields and its list of top-level lessons in step. Lessons enter through
 * createLesson(), addLesson() or addLessonListFromCategory(), which give them a title and a place
 * in the order. The list is their owner, so they are deleted with the category unless they are
 * taken out before. Copying a category carries over its fields but never its lessons. Two flags,
 * exam and commercial, replace the stored title on display.
 */
#include "KVCategory.h"

#include "KVLanguageText.h"
#include "KVLesson.h"
#include "texts/model.h"

KVCategory::KVCategory(QObject* parent)
    : KVBusinessLogicObject(parent)
    , m_lessons(this)
{
}

// QObject cannot be copied, so the base is built afresh and copy() carries the fields over; the
// new list's owner is the new category.
KVCategory::KVCategory(const KVCategory& other)
    : KVBusinessLogicObject(nullptr)
    , m_lessons(this)
{
    copy(other);
}

KVCategory& KVCategory::operator=(const KVCategory& other)
{
    if (this != &other)
        copy(other);
    return *this;
}

KVCategory::~KVCategory()
{
    clear();
}

void KVCategory::copy(const KVCategory& other)
{
    setID(other.getID());
    setModified(other.isModified());
    m_isDeletable = other.m_isDeletable;
    m_title = other.m_title;
    setLastModified(other.getLastModified());
    m_userCloudID = other.m_userCloudID;
    setStatus(other.getStatus());
    m_categoryCloudID = other.m_categoryCloudID;
    m_userCategoryID = other.m_userCategoryID;
    // Read from the member: isCommercialCategory() is also true for exams and would turn an exam
    // category into a commercial one here.
    m_commercial = other.m_commercial;
    m_exam = other.m_exam;
    m_hasToBeReloaded = other.m_hasToBeReloaded;
}

const QString& KVCategory::getTitle() const
{
    return m_title;
}

void KVCategory::setTitle(const QString& title)
{
    m_title = title;
}

QString KVCategory::getUserCloudID() const
{
    return m_userCloudID;
}

void KVCategory::setUserCloudID(const QString& userCloudID)
{
    m_userCloudID = userCloudID;
}

qint64 KVCategory::getCategoryCloudID() const
{
    return m_categoryCloudID;
}

void KVCategory::setCategoryCloudID(qint64 cloudID)
{
    m_categoryCloudID = cloudID;
}

bool KVCategory::isDefaultCategory() const
{
    return m_isDeletable == 0;
}

void KVCategory::setIsDefaultCategory(bool isDefault)
{
    m_isDeletable = isDefault ? 0 : 1;
}

bool KVCategory::isCommercialCategory() const
{
    return m_commercial || m_exam;
}

void KVCategory::setCommercialCategory(bool commercial)
{
    m_commercial = commercial;
}

bool KVCategory::isExamCategory() const
{
    return m_exam;
}

void KVCategory::setExamCategory(bool exam)
{
    m_exam = exam;
}

QString KVCategory::getUserCategoryID() const
{
    return m_userCategoryID;
}

void KVCategory::setUserCategoryID(const QString& userCategoryID)
{
    m_userCategoryID = userCategoryID;
}

int KVCategory::getIsDeletable() const
{
    return m_isDeletable;
}

void KVCategory::setCategoryIsDeletable(int isDeletable)
{
    m_isDeletable = isDeletable;
}

void KVCategory::setCategoryIsDeletable(bool isDeletable)
{
    m_isDeletable = isDeletable ? 1 : 0;
}

bool KVCategory::isDeletable() const
{
    // A stored 2 is neither deletable here nor default in isDefaultCategory(), which asks for 0.
    return m_isDeletable == 1;
}

bool KVCategory::hasToBeReloaded() const
{
    return m_hasToBeReloaded;
}

void KVCategory::setHasToBeReloaded(bool reload)
{
    m_hasToBeReloaded = reload;
}

KVBusinessLogicObjectList<KVLesson>& KVCategory::getLessons()
{
    return m_lessons;
}

const KVBusinessLogicObjectList<KVLesson>& KVCategory::getLessonsConst() const
{
    return m_lessons;
}

bool KVCategory::hasLessons() const
{
    return !m_lessons.isEmpty();
}

KVLesson* KVCategory::createLesson(const QString& title)
{
    auto* lesson = new KVLesson(this);
    lesson->setCategoryForeignKey(getID());
    lesson->setParentlessonForeignkey(0);
    // The size before adding is the next free place: with lessons 0, 1 and 2 the new one gets 3.
    lesson->setOrderId(m_lessons.size());
    renameBusinessObjectUnique(lesson, title, m_lessons, 0);
    return m_lessons.add(lesson);
}

bool KVCategory::addLesson(KVLesson* lesson)
{
    if (hasLessonTitled(lesson->getTitle()))
        renameBusinessObjectUnique(lesson, lesson->getTitle(), m_lessons, 0);
    lesson->setOrderId(m_lessons.size());
    m_lessons.add(lesson);
    lesson->setModified(true);
    // The lesson is in the list whatever the store returns, so the caller has to act on false.
    return lesson->storeWithOwnKeys();
}

// The lesson is not deleted. The remaining ones are handed on for new order numbers, as a gap is
// left where it stood.
void KVCategory::removeLesson(KVLesson* lesson)
{
    m_lessons.remove(lesson);
    updateLessonOrderIds();
}

void KVCategory::updateLessonOrderIds()
{
    KVLesson::renumberAndStore(m_lessons);
}

void KVCategory::addLessonListFromCategory(KVCategory* other)
{
    while (other->hasLessons()) {
        KVLesson* lesson = other->m_lessons.first();
        renameBusinessObjectUnique(lesson, lesson->getTitle(), m_lessons, 0);
        lesson->setCategoryForeignKey(getID());
        // Adding makes this category the Qt parent before the other list lets go, so the lesson
        // has an owner throughout. Taking the first one each time keeps the lessons in their
        // order.
        m_lessons.add(lesson);
        other->m_lessons.remove(lesson);
    }
    updateLessonOrderIds();
}

QString KVCategory::getDisplayTitle() const
{
    // Exam goes first, since a category may carry both flags.
    if (m_exam)
        return KVLanguageText::ui(KVTextId::CategoryTitleExam);
    if (m_commercial)
        return KVLanguageText::ui(KVTextId::CategoryTitleCommercial);
    return m_title;
}

void KVCategory::clear()
{
    m_lessons.deleteAll();
}

bool KVCategory::hasLessonTitled(const QString& title) const
{
    for (const KVLesson* lesson : m_lessons) {
        if (lesson->getTitle() == title)
            return true;
    }
    return false;
}
