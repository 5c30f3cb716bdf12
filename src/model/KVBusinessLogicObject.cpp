/*
 * Provides what the business objects share: id, status, a modified flag with its time, copying by
 * property and the search for a free title. Copying matches the Qt properties of two classes by
 * name, so source and target need not be of the same class. The order of the properties is worked
 * out once per pair of classes and thread, then reused for each object. Properties that cannot be
 * copied are logged, with passwords hidden and card text reduced to its length.
 */
#include "KVBusinessLogicObject.h"

#include <QHash>
#include <QMetaProperty>
#include <QPair>
#include <QSet>

#include "KVBusinessLogicObjectList.h"
#include "KVCategory.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMapping.h"
#include "KVUniqueTitle.h"

// The key under which a class lists, separated by commas, the properties to be filled before the
// others.
const char* const KVBusinessLogicObject::FillFirstClassInfo = "KVFillFirst";

namespace {

// Values of these properties are secrets and never reach the log.
bool isSecretProperty(const QString& name)
{
    // Ignores case, whereas the names of card content below have to match exactly.
    return name.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
}

// Card content stays in the encrypted database: the log gets its length.
bool isCardContentProperty(const QString& name)
{
    // A new property with card text has to be added here, or a failed copy writes its text to the
    // log.
    static const QStringList sides{QStringLiteral("question"), QStringLiteral("answer"), QStringLiteral("crib"),
                                   QStringLiteral("explanation"), QStringLiteral("clozetext")};
    return sides.contains(name);
}

QStringList fillFirstNames(const QMetaObject& meta)
{
    // The lookup starts at the class itself and goes up to its bases, so a subclass's own list
    // replaces an inherited one instead of adding to it.
    const int index = meta.indexOfClassInfo(KVBusinessLogicObject::FillFirstClassInfo);
    if (index < 0)
        return {};
    return QString::fromLatin1(meta.classInfo(index).value()).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// A source property and the target's property of that name, -1 for none.
struct CopyStep
{
    int sourceIndex;
    int targetIndex;
};

// Worked out once per pair of classes: a lesson's wrapper copy copies
// thousands of objects of the same few classes.
const QVector<CopyStep>& copySteps(const QMetaObject& target, const QMetaObject& source)
{
    // One table per thread, so no lock is needed. The keys are the addresses of the classes'
    // meta-objects, target first, since the fill order depends on the target.
    thread_local QHash<QPair<const QMetaObject*, const QMetaObject*>, QVector<CopyStep>> known;
    auto found = known.constFind(qMakePair(&target, &source));
    if (found != known.constEnd())
        return found.value();
    QVector<CopyStep> steps;
    for (int sourceIndex : KVBusinessLogicObject::propertyFillOrder(target, source))
        steps.append({sourceIndex, target.indexOfProperty(source.property(sourceIndex).name())});
    return known.insert(qMakePair(&target, &source), steps).value();
}

} // namespace

KVBusinessLogicObject::KVBusinessLogicObject(QObject* parent)
    : QObject(parent)
    , m_lastModified(QDateTime::currentDateTimeUtc())
{
}

KVBusinessLogicObject::~KVBusinessLogicObject() = default;

int KVBusinessLogicObject::getID() const
{
    return m_id;
}

void KVBusinessLogicObject::setID(int id)
{
    m_id = id;
}

QDateTime KVBusinessLogicObject::getLastModified() const
{
    return m_lastModified;
}

void KVBusinessLogicObject::setLastModified(QDateTime lastModified)
{
    m_lastModified = lastModified;
}

qint64 KVBusinessLogicObject::getLastModifiedMSecondsSince1970() const
{
    return m_lastModified.toMSecsSinceEpoch();
}

void KVBusinessLogicObject::setLastModifiedFromMSecondsSince1970(qint64 milliseconds)
{
    m_lastModified = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

bool KVBusinessLogicObject::isModified() const
{
    return m_modified;
}

void KVBusinessLogicObject::setModified(bool modified)
{
    m_modified = modified;
    // Clearing the flag keeps the time. To restore a stored time along with a set flag, call
    // setLastModified() after this method.
    if (modified)
        m_lastModified = QDateTime::currentDateTimeUtc();
}

QString KVBusinessLogicObject::getStatusForJSON() const
{
    return KVConnection::KVMapping::instance()->getStatusForEnum(m_status);
}

void KVBusinessLogicObject::setStatusForJSON(const QString& statusName)
{
    m_status = KVConnection::KVMapping::instance()->getStatusForString(statusName);
}

KVConnection::KVObjectStatus KVBusinessLogicObject::getStatus() const
{
    return m_status;
}

void KVBusinessLogicObject::setStatus(KVConnection::KVObjectStatus status)
{
    m_status = status;
}

void KVBusinessLogicObject::copyProperties(const KVBusinessLogicObject& other)
{
    // metaObject() is virtual and gives the real class of each object, so properties of subclasses
    // are copied too. During construction it would still give the base class.
    const QMetaObject* source = other.metaObject();
    const QMetaObject* target = metaObject();
    for (const CopyStep& step : copySteps(*target, *source)) {
        const QMetaProperty property = source->property(step.sourceIndex);
        const QVariant value = property.read(&other);
        // Fails when the target has no property of that name, cannot write it, or cannot convert
        // the value. The copy then goes on with the next property, and the caller learns nothing
        // of it except through the log.
        if (step.targetIndex >= 0 && target->property(step.targetIndex).write(this, value))
            continue;
        const QString name = QString::fromLatin1(property.name());
        const QString shownValue = isSecretProperty(name) ? QStringLiteral("***")
            : isCardContentProperty(name) ? QStringLiteral("%1 characters").arg(value.toString().size())
                                          : value.toString();
        KVLogger::instance()->logDebug(QStringLiteral("Can't copy %1 <%2/%3>")
                                           .arg(QString::fromLatin1(source->className()),
                                                QString::fromLatin1(property.name()), shownValue));
    }
}

// For a source with the properties a, b, c and a target whose list is "b, x", the order is b, a,
// c: listed names come first, and x, unknown to the source, is skipped.
QVector<int> KVBusinessLogicObject::propertyFillOrder(const QMetaObject& target, const QMetaObject& source)
{
    QVector<int> order;
    for (const QString& name : fillFirstNames(target)) {
        // Trimming allows spaces after the commas in the list.
        const int index = source.indexOfProperty(name.trimmed().toLatin1().constData());
        if (index >= 0)
            order.append(index);
    }
    // Counts from zero, so inherited properties are included, QObject's objectName among them.
    for (int index = 0; index < source.propertyCount(); ++index) {
        if (!order.contains(index))
            order.append(index);
    }
    return order;
}

template <typename T>
void KVBusinessLogicObject::renameBusinessObjectUnique(T* object, const QString& title,
                                                       const KVBusinessLogicObjectList<T>& siblings, int counter)
{
    QSet<QString> takenTitles;
    for (const T* sibling : siblings) {
        // The object may already be among its siblings; its own title must not count as taken, or
        // it could not keep it.
        if (sibling != object)
            takenTitles.insert(sibling->getTitle());
    }
    // A clash appends " 2", then " 3" and so on to the title as given.
    for (int attempt = counter;; ++attempt) {
        // The number 1 is never used: attempts 0, 1, 2 ask for the numbers 0, 2, 3. With "A" and
        // "A 2" taken and a counter of 0, the object becomes "A 3"; a counter of 3 begins with the
        // number 4.
        const QString candidate = KVUniqueTitle::numbered(title, attempt <= 0 ? 0 : attempt + 1);
        if (!takenTitles.contains(candidate)) {
            object->setTitle(candidate);
            return;
        }
    }
}

// The template's body is in this source file, so other files can link only against the instances
// listed here. A further class needs a line of its own.
template void KVBusinessLogicObject::renameBusinessObjectUnique<KVCategory>(
    KVCategory*, const QString&, const KVBusinessLogicObjectList<KVCategory>&, int);
template void KVBusinessLogicObject::renameBusinessObjectUnique<KVLesson>(
    KVLesson*, const QString&, const KVBusinessLogicObjectList<KVLesson>&, int);
