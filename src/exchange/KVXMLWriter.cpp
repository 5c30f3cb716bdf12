/*
 * Writes categories and lessons as one XML document and their media as files in a folder. The
 * calls run in the order setMediaContent(), startDocument(), write() for each object,
 * endDocument(). Starting the media first settles the file names that the card texts then refer
 * to; write() walks the tree through its Qt properties, with a cached layout per class and card
 * type deciding what becomes an attribute or an element. The text gathers in m_documentText and
 * goes to the device in pieces, while endDocument() collects the media writes still pending. A
 * failure sets a flag and the export goes on, so the caller asks hasFailed() at the end.
 */
#include "KVXMLWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

#include "KVBusinessLogicObject.h"
#include "KVConnection.h"
#include "KVDiskFull.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMediaService.h"
#include "KVXMLMediaFileWrite.h"
#include "KVXMLSideForms.h"
#include "KVXMLTextMedia.h"
#include "KVXMLWrapperTypes.h"
#include "KVXML_AnswerInputItem.h"
#include "KVXML_Category.h"
#include "KVXML_FileCard.h"
#include "KVXML_Lesson.h"
#include "KVXML_MCAnswer.h"
#include "KVXML_Media.h"
#include "texts/exchange-xml.h"

const int KVXMLWriter::DefaultCopyTimeout = 1000000;

namespace {

// The document goes to the device in pieces of about this many characters.
const int DocumentPieceSize = 256 * 1024;

// Whether the text names one of our media. A search for one character is
// far cheaper on long pages than one for a string.
bool namesMedia(const QString& html)
{
    // All three prefixes are eight characters long, so one slice per "k" is enough; near the end
    // of the text the slice is shorter and matches nothing. A prefix that stands in plain words
    // only costs an unneeded rewrite.
    for (int at = html.indexOf(QLatin1Char('k')); at >= 0; at = html.indexOf(QLatin1Char('k'), at + 1)) {
        const QStringRef name = html.midRef(at, 8);
        if (name == QLatin1String("kvimage_") || name == QLatin1String("kvaudio_") || name == QLatin1String("kvvideo_"))
            return true;
    }
    return false;
}

bool isCard(KVBusinessLogicObject* object, KVConnection::FilecardType type)
{
    auto* card = qobject_cast<KVFileCard*>(object);
    return card && card->getFilecardType() == type;
}

}

KVXMLWriter::KVXMLWriter(QIODevice* device)
    : m_pDevice(device)
    , m_xml(m_documentText)
    , m_mediaPath(QDir::currentPath())
    , m_pTextMedia(new KVXMLTextMedia(this))
    , m_copyTimeout(DefaultCopyTimeout)
{
    // With one thread the pool's image writes and plain copies run one after the other, beside the
    // thread that makes the document.
    m_fileWriters.setMaxThreadCount(1);
    KVXMLWrapperTypes::registerWriterNames();
    // A piece is checked for its size only after an element has ended, so it can grow past the
    // limit; the extra quarter leaves room for that without a new allocation.
    m_documentText.reserve(DocumentPieceSize + DocumentPieceSize / 4);
}

KVXMLWriter::~KVXMLWriter() = default;

void KVXMLWriter::setExportAttributesForReimport(bool reimport)
{
    m_reimport = reimport;
    // The cached layouts were made with the old setting, which decides whether the user ids are
    // attributes.
    m_layouts.clear();
}

bool KVXMLWriter::getExportAttributesForReimport() const
{
    return m_reimport;
}

void KVXMLWriter::setPath(const QString& path)
{
    m_mediaPath = QFileInfo(path).absoluteFilePath();
    // The new folder has to be made and its names listed before a file goes into it.
    m_mediaFolderMade = false;
}

void KVXMLWriter::setMediaContent(const QList<KVMedia*>& media)
{
    for (KVMedia* medium : media) {
        // These are only the wished names. writeMedia() replaces each with the name the file
        // really gets, so texts must not be rewritten before startDocument() has run.
        m_mediaNames.insert(medium->getMediaName(), exportedName(medium));
        if (medium->getType() == KVConnection::KVMediaTypeImage && !medium->getLatexFormula().isEmpty())
            m_formulaSources.insert(medium->getMediaName(), medium->getLatexFormula());
    }
    m_media = media;
}

void KVXMLWriter::setCopyTimeout(int milliseconds)
{
    m_copyTimeout = milliseconds;
}

void KVXMLWriter::startDocument()
{
    // The media come before any text, because writeMedia() settles the names in m_mediaNames that
    // the texts are rewritten with. The files themselves may still be in the making afterwards.
    for (KVMedia* medium : qAsConst(m_media))
        writeMedia(medium);
    // The document goes to the device as UTF-8, in pieces of its text.
    m_documentText += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    m_xml.writeDocumentType(QLatin1Char('<') + KVLanguageText::sys(KVTextId::XmlDocumentType) + QLatin1Char('>'));
    m_xml.writeStartElement(QStringLiteral("KVXML"));
}

// The texts' round trips run on all cores while the document is made.
void KVXMLWriter::write(KVBusinessLogicObject* object)
{
    KVBusinessLogicObject* wrapper = createWrapperObj(object);
    // Only categories and lessons can be the root of an export; any other object is passed over
    // without a failure.
    if (!wrapper)
        return;
    // elementText() uses these forms without a check, so they must exist before the walk starts.
    // They are collected from the object itself, while the walk goes over its wrapper.
    m_pSideForms = std::make_unique<KVXMLSideForms>(object);
    objectToXML(wrapper);
    m_pSideForms.reset();
    wrapper->deleteLater();
}

void KVXMLWriter::endDocument()
{
    finishMediaFiles();
    // What is left in the buffer, for a small document the whole of it, reaches the device only
    // with the flush that follows.
    m_xml.writeEndDocument();
    flushDocumentText();
    if (m_deviceFailed)
        fail(QStringLiteral("the document could not be written"));
    m_mediaNames.clear();
}

// Media writes report their errors only when finishMediaFiles() waits for them, and a device error
// is turned into a failure in endDocument(), so the answer is final only after that call.
bool KVXMLWriter::hasFailed() const
{
    return m_failed;
}

bool KVXMLWriter::ranOutOfSpace() const
{
    return m_ranOutOfSpace;
}

QStringList KVXMLWriter::droppedMediaNames() const
{
    return m_droppedMedia;
}

QStringList KVXMLWriter::leftOutKindNames() const
{
    return m_leftOutKinds;
}

int KVXMLWriter::skippedVocabularyCardCount() const
{
    return m_skippedVocabularyCards;
}

int KVXMLWriter::skippedMultimediaLessonCount() const
{
    return m_skippedMultimediaLessons;
}

// Covers only files whose write ended well, as finishMediaFiles() lists them; before endDocument()
// the list is still empty.
void KVXMLWriter::removeWrittenMedia()
{
    for (const QString& path : qAsConst(m_writtenFiles))
        QFile::remove(path);
    m_writtenFiles.clear();
}

// The wrapper is a new object that the caller has to dispose of; null means the object cannot be a
// root.
KVBusinessLogicObject* KVXMLWriter::createWrapperObj(KVBusinessLogicObject* object) const
{
    if (auto* category = qobject_cast<KVCategory*>(object))
        return new KVXML_Category(*category);
    if (auto* lesson = qobject_cast<KVLesson*>(object))
        return new KVXML_Lesson(*lesson);
    return nullptr;
}

KVXMLWriter::ClassLayout KVXMLWriter::layoutOf(KVBusinessLogicObject* object)
{
    auto* card = qobject_cast<KVFileCard*>(object);
    // The class alone does not settle the layout: text, multiple choice and cloze cards have
    // different elements and attributes. Objects that are not cards take -1 in place of the card
    // type.
    const QPair<const QMetaObject*, int> key(object->metaObject(), card ? int(card->getFilecardType()) : -1);
    auto found = m_layouts.constFind(key);
    if (found == m_layouts.constEnd())
        found = m_layouts.insert(key, makeLayout(object));
    return *found;
}

// Attributes follow the order in which the properties are declared, children the order of
// getOrderedPropertyList(). For a text card the text children come out as Question, Answer, Crib.
KVXMLWriter::ClassLayout KVXMLWriter::makeLayout(KVBusinessLogicObject* object) const
{
    ClassLayout layout;
    // An empty property name asks for the element of the object itself.
    layout.elementName = getElementName(object, QString());
    const QMetaObject* meta = object->metaObject();
    for (int index = 0; index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        const QString name = QString::fromLatin1(property.name());
        if (isAttribute(object, name))
            layout.attributes.append({property, name});
    }
    for (const QByteArray& name : getOrderedPropertyList(object)) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(name.constData()));
        const QString elementName = getElementName(object, QString::fromLatin1(name));
        const bool isList = property.userType() == QMetaType::QVariantList;
        // A list is kept even without an element name: its items then stand directly inside the
        // parent's element.
        if (isList || !elementName.isEmpty())
            layout.children.append({property, elementName, isList});
    }
    return layout;
}

// Recursive: the list properties written by writePropertiesAsElements() lead back here for each
// item, so an object's element encloses those of its children.
void KVXMLWriter::objectToXML(KVBusinessLogicObject* object)
{
    // Held as a copy, since writing the children can add entries to m_layouts while this one is
    // still in use.
    const ClassLayout layout = layoutOf(object);
    if (layout.elementName.isEmpty()) {
        if (isCard(object, KVConnection::FilecardTypeVocabulary))
            ++m_skippedVocabularyCards;
        return;
    }
    auto* lesson = qobject_cast<KVLesson*>(object);
    // Decided before the start element is written, so the lesson is left out with all its cards
    // and no empty element remains.
    if (lesson && lesson->isMultimediaLesson()) {
        ++m_skippedMultimediaLessons;
        KVLogger::instance()->logInformation(
            QStringLiteral("XML export: the multimedia lesson \"%1\" is left out").arg(lesson->getTitle()));
        return;
    }
    m_xml.writeStartElement(layout.elementName);
    // Attributes belong to the start tag, so they have to come before the first child element.
    writePropertiesAsAttributes(object, layout);
    writePropertiesAsElements(object, layout);
    m_xml.writeEndElement();
    // Inner elements come through here too, so a long lesson is sent in pieces while its own
    // element is still open.
    if (m_documentText.size() >= DocumentPieceSize)
        flushDocumentText();
}

void KVXMLWriter::writePropertiesAsAttributes(KVBusinessLogicObject* object, const ClassLayout& layout)
{
    for (const Attribute& attribute : layout.attributes)
        m_xml.writeAttribute(attribute.name, attribute.property.read(object).toString());
}

void KVXMLWriter::writePropertiesAsElements(KVBusinessLogicObject* object, const ClassLayout& layout)
{
    for (const Child& child : layout.children) {
        if (!child.elementName.isEmpty())
            m_xml.writeStartElement(child.elementName);
        // Only lists are read through their property: the texts' getters
        // convert to the server form, and the element takes the text as it is.
        if (child.isList)
            writeListProperty(child.property.read(object).toList());
        else
            writeText(elementText(object, child.elementName));
        if (!child.elementName.isEmpty())
            m_xml.writeEndElement();
    }
}

// One device write per piece of the document instead of one per name,
// attribute and text. A piece ends after an element, never inside a character.
void KVXMLWriter::flushDocumentText()
{
    const QByteArray bytes = m_documentText.toUtf8();
    // resize(0) keeps the reserved buffer for the next piece, where clear() would give it up. It
    // happens before the error check, so the buffer does not grow after the device has failed.
    m_documentText.resize(0);
    // Fewer bytes taken than given count as a failure. From then on nothing more is written, as a
    // later piece would leave a gap in the document.
    if (m_deviceFailed || m_pDevice->write(bytes) == bytes.size())
        return;
    m_deviceFailed = true;
    // Only a file device can give a reason; for any other device a full disk is not reported.
    auto* file = qobject_cast<QFileDevice*>(m_pDevice);
    m_ranOutOfSpace = file && KVDiskFull::isDiskFullError(KVDiskFull::reasonOf(*file));
}

void KVXMLWriter::writeListProperty(const QVariantList& items)
{
    for (const QVariant& item : items) {
        KVBusinessLogicObject* child = variantToObject(item);
        if (child)
            objectToXML(child);
        else
            qDebug("can't convert");
    }
}

// The wrappers hold the texts as stored; the file carries them converted to
// the server form and back.
QString KVXMLWriter::elementText(KVBusinessLogicObject* object, const QString& elementName) const
{
    // The element name tells which text is meant. For an option everything but Explanation is the
    // answer; for a card everything but Question and Answer is the crib.
    if (auto* option = qobject_cast<KVMultipleChoiceOption*>(object))
        return m_pSideForms->optionSide(elementName == QLatin1String("Explanation") ? option->getExplanation()
                                                                                    : option->getAnswer());
    auto* card = qobject_cast<KVFileCard*>(object);
    if (!card)
        return QString();
    const QString& text = elementName == QLatin1String("Question") ? card->getQuestion()
        : elementName == QLatin1String("Answer")                     ? card->getAnswer()
                                                                     : card->getCrib();
    return m_pSideForms->cardSide(text, card->getVocabCard());
}

void KVXMLWriter::writeText(const QString& text)
{
    // Media names are rewritten last, on the text that has been through the conversions, so those
    // still see our own media names.
    m_xml.writeCDATA(text.isEmpty() ? text : convertKVImgTagToHTML(text));
}

// With an empty property it names the object's own element, otherwise the element of that
// property; an empty result means there is none. For a cloze card "question" gives nothing and
// "inputitems" gives InputAnswers; for a multiple choice card "answer" gives nothing and
// "mcanswer" gives MCAnswers.
QString KVXMLWriter::getElementName(KVBusinessLogicObject* object, const QString& property) const
{
    if (qobject_cast<KVCategory*>(object))
        return property.isEmpty() ? QStringLiteral("Category") : QString();
    if (qobject_cast<KVLesson*>(object))
        return property.isEmpty() ? QStringLiteral("Lesson") : QString();
    if (qobject_cast<KVMultipleChoiceOption*>(object)) {
        if (property.isEmpty())
            return QStringLiteral("MCAnswer");
        if (property == QLatin1String("answer"))
            return QStringLiteral("Answer");
        return property == QLatin1String("explanation") ? QStringLiteral("Explanation") : QString();
    }
    if (qobject_cast<KVAnswerInputItem*>(object))
        return property.isEmpty() ? QStringLiteral("InputAnswer") : QString();
    auto* card = qobject_cast<KVFileCard*>(object);
    if (!card)
        return QString();
    const KVConnection::FilecardType type = card->getFilecardType();
    const bool text = type == KVConnection::FilecardTypeText;
    const bool choice = type == KVConnection::FilecardTypeMultipleChoice;
    const bool cloze = type == KVConnection::FilecardTypeCloze;
    // Other card types get no name here, which makes objectToXML() leave the card out.
    if (property.isEmpty())
        return text ? QStringLiteral("Textfilecard")
                    : choice ? QStringLiteral("Multiplechoicefilecard")
                             : cloze ? QStringLiteral("Clozefilecard") : QString();
    if (property == QLatin1String("question"))
        return cloze ? QString() : QStringLiteral("Question");
    if (property == QLatin1String("answer"))
        return text || cloze ? QStringLiteral("Answer") : QString();
    if (property == QLatin1String("crib"))
        return QStringLiteral("Crib");
    if (property == QLatin1String("mcanswer"))
        return choice ? QStringLiteral("MCAnswers") : QString();
    if (property == QLatin1String("inputitems"))
        return cloze ? QStringLiteral("InputAnswers") : QString();
    return QString();
}

// The user ids (userCategoryID, userLessonID, userCardID) are attributes only in an export for
// reimport. The property names must match the declared ones exactly, as makeLayout() tests every
// property of the class against them.
bool KVXMLWriter::isAttribute(KVBusinessLogicObject* object, const QString& property) const
{
    if (qobject_cast<KVCategory*>(object))
        return property == QLatin1String("title") || (m_reimport && property == QLatin1String("userCategoryID"));
    if (qobject_cast<KVLesson*>(object)) {
        static const QStringList lessonAttributes{QStringLiteral("title"), QStringLiteral("orderID"),
                                                  QStringLiteral("mediaType"), QStringLiteral("xmlUniqueMediaName"),
                                                  QStringLiteral("originalMediaName")};
        return lessonAttributes.contains(property) || (m_reimport && property == QLatin1String("userLessonID"));
    }
    if (qobject_cast<KVMultipleChoiceOption*>(object))
        return property == QLatin1String("correct");
    // A gap's answer is an attribute, unlike the answer of a card or an option, which is an
    // element.
    if (qobject_cast<KVAnswerInputItem*>(object)) {
        static const QStringList gapAttributes{QStringLiteral("answer"), QStringLiteral("uuid"),
                                               QStringLiteral("orderID")};
        return gapAttributes.contains(property);
    }
    auto* card = qobject_cast<KVFileCard*>(object);
    if (!card)
        return false;
    if (property == QLatin1String("orderID") || (m_reimport && property == QLatin1String("userCardID")))
        return true;
    static const QStringList clozeAttributes{QStringLiteral("displayType"), QStringLiteral("pretendPossibleAnswers"),
                                             QStringLiteral("casesensitive")};
    return card->getFilecardType() == KVConnection::FilecardTypeCloze && clozeAttributes.contains(property);
}

QList<QByteArray> KVXMLWriter::getOrderedPropertyList(KVBusinessLogicObject* object) const
{
    QList<QByteArray> names;
    const QMetaObject* meta = object->metaObject();
    for (int index = 0; index < meta->propertyCount(); ++index)
        names.append(QByteArray(meta->property(index).name()));
    // The sort must be stable: the comparison treats all names outside its list as equal, and they
    // should keep the order in which they are declared.
    std::stable_sort(names.begin(), names.end(), &KVXMLWriter::propertyCompareForXMLExport);
    return names;
}

bool KVXMLWriter::propertyCompareForXMLExport(const QByteArray& left, const QByteArray& right)
{
    // The first listed name that equals either side decides. "question" against "answer" meets
    // "question" on the left and gives true; swapped, it is on the right and gives false. Listed
    // names thus come before unlisted ones, and equal names give false, as a sort's comparison
    // requires.
    static const QList<QByteArray> order{"lesson", "cards", "question", "mcanswer", "answer", "explanation", "crib"};
    for (const QByteArray& name : order) {
        if (name == left)
            return name != right;
        if (name == right)
            return false;
    }
    return false;
}

// value() gives null when the variant holds no such object, so the first type that fits wins. If
// none does, the result is null and writeListProperty() passes over the item.
KVBusinessLogicObject* KVXMLWriter::variantToObject(const QVariant& item) const
{
    if (auto* category = item.value<KVXML_Category*>())
        return category;
    if (auto* lesson = item.value<KVXML_Lesson*>())
        return lesson;
    if (auto* card = item.value<KVXML_FileCard*>())
        return card;
    if (auto* medium = item.value<KVXML_Media*>())
        return medium;
    if (auto* option = item.value<KVXML_MCAnswer*>())
        return option;
    return item.value<KVXML_AnswerInputItem*>();
}

QString KVXMLWriter::convertKVImgTagToHTML(const QString& html)
{
    // A text that names none of our media needs no page.
    if (!namesMedia(html))
        return html;
    QString result;
    if (!m_pTextMedia->exportText(html, m_mediaNames, m_formulaSources, result)) {
        // The text goes into the document unchanged and the export counts as failed; the log gets
        // only the length, not the card's content.
        fail(QStringLiteral("a card text (%1 characters) could not be rewritten").arg(html.size()));
        return html;
    }
    return result;
}

void KVXMLWriter::writeMedia(KVMedia* media)
{
    if (!makeMediaFolder()) {
        fail(QStringLiteral("the media folder could not be made"));
        return;
    }
    // The start name is the one noted by setMediaContent(); if "pic.png" is already in the folder,
    // the file becomes "pic_0.png" and the map is changed to that.
    const QString startName = m_mediaNames.value(media->getMediaName(), exportedName(media));
    const QString fileName = freeFileName(startName);
    m_mediaNames.insert(media->getMediaName(), fileName);
    const QString path = QStringLiteral("%1/%2").arg(m_mediaPath, fileName);
    bool written = false;
    switch (media->getType()) {
    case KVConnection::KVMediaTypeImage:
        written = writeImageFile(media, path);
        break;
    case KVConnection::KVMediaTypeAudio:
    case KVConnection::KVMediaTypeVideo:
        written = copyStoredFile(media, path);
        break;
    // A card's video ("Video einfügen") lies plain in the media folder.
    case KVConnection::KVMediaTypeStreamingVideo:
        written = copyPlainFile(media, path);
        break;
    default:
        // The name stays taken in the texts' map: the reference to it is bare.
        m_leftOutKinds.append(startName);
        KVLogger::instance()->logWarning(
            QStringLiteral("XML export: the medium %1 of type %2 has no file in the exchange format; it is left out")
                .arg(media->getMediaName())
                .arg(media->getType()));
        break;
    }
    // The name being written is taken: the next search from its start name need not look at it.
    if (written) {
        // Both records are needed. The counter serves the next medium with this start name, and
        // the set catches the same name reached from another one: "a.png" written a second time
        // takes "a_0.png", which may also be some medium's own start name.
        ++m_nameCandidates[startName];
        m_takenNames.insert(fileName);
    }
}

// Made once: the export's own files keep the folder there while it runs.
bool KVXMLWriter::makeMediaFolder()
{
    if (m_mediaFolderMade)
        return true;
    m_mediaFolderMade = QDir().mkpath(m_mediaPath);
    // Dangling symbolic links are names too, and listed as system entries.
    const QStringList present
        = QDir(m_mediaPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Everything already in the folder counts as taken, so the export does not choose the name of
    // a file that was there before.
    m_takenNames = QSet<QString>(present.begin(), present.end());
    return m_mediaFolderMade;
}

// The start name, then base name "_0", "_1"... with the suffix. A name found
// taken stays taken while the export runs, so the search for a start name
// goes on where its last one ended: many media of one name cost no more
// than one look each.
QString KVXMLWriter::freeFileName(const QString& startName)
{
    // The split is at the first point, so "a.tar.gz" becomes "a_0.tar.gz".
    const int point = startName.indexOf(QLatin1Char('.'));
    const QString baseName = point < 0 ? startName : startName.left(point);
    const QString suffix = point < 0 ? QString() : startName.mid(point + 1);
    // A new start name begins at 0, and through the reference the loop's progress is kept for the
    // next search. With "pic.png" and "pic_0.png" taken, positions 0 and 1 are passed and position
    // 2 gives "pic_1.png".
    int& candidate = m_nameCandidates[startName];
    const auto nameAt = [&](int position) {
        return position == 0 ? startName : QStringLiteral("%1_%2.%3").arg(baseName).arg(position - 1).arg(suffix);
    };
    while (m_takenNames.contains(nameAt(candidate)))
        ++candidate;
    return nameAt(candidate);
}

bool KVXMLWriter::writeImageFile(KVMedia* media, const QString& path)
{
    const QByteArray& bytes = media->getMediaAsBytes();
    // An image without bytes is listed as dropped but does not make the export fail; the same goes
    // for a missing stored file.
    if (bytes.isEmpty()) {
        m_droppedMedia.append(media->getMediaName());
        KVLogger::instance()->logWarning(
            QStringLiteral("XML export: the image %1 holds no bytes and is left out").arg(media->getMediaName()));
        return false;
    }
    auto write = std::make_unique<KVXMLMediaFileWrite>(media->getMediaName(), path, partPathFor(path));
    write->startImage(bytes, m_fileWriters);
    m_pendingMedia.push_back(std::move(write));
    // True means that the write has begun. Whether it succeeds is known only in
    // finishMediaFiles().
    return true;
}

bool KVXMLWriter::copyStoredFile(KVMedia* media, const QString& path)
{
    auto service = std::make_unique<KVMediaService>(KVMediaService::StoringModeDecrypt);
    // The path is looked up before the service is moved into the write, which keeps it for the
    // copy.
    const QString source = storedFileOf(media, *service);
    if (source.isEmpty())
        return false;
    const QString partPath = partPathFor(path);
    auto write = std::make_unique<KVXMLMediaFileWrite>(media->getMediaName(), path, partPath);
    if (!write->startCopy(std::move(service), source, m_copyTimeout)) {
        fail(QStringLiteral("cant initialize KVMediaService %1 %2").arg(source, partPath));
        return false;
    }
    m_pendingMedia.push_back(std::move(write));
    return true;
}

bool KVXMLWriter::copyPlainFile(KVMedia* media, const QString& path)
{
    // The service only finds the path here; the copy itself is a plain one in the pool, without
    // decryption.
    const QString source = storedFileOf(media, KVMediaService(KVMediaService::StoringModeDecrypt));
    if (source.isEmpty())
        return false;
    auto write = std::make_unique<KVXMLMediaFileWrite>(media->getMediaName(), path, partPathFor(path));
    write->startPlainCopy(source, m_fileWriters);
    m_pendingMedia.push_back(std::move(write));
    return true;
}

// The medium's file in the media folder; empty, and the medium dropped, when it is missing.
QString KVXMLWriter::storedFileOf(KVMedia* media, const KVMediaService& service)
{
    const QString source = service.mediaFilePath(media->getMediaName());
    // A folder of that name is no medium's file and counts as missing.
    if (!source.isEmpty() && QFileInfo(source).isFile())
        return source;
    m_droppedMedia.append(media->getMediaName());
    KVLogger::instance()->logWarning(
        QStringLiteral("XML export: the stored file of %1 is missing; it is left out").arg(media->getMediaName()));
    return QString();
}

// Media files are written under a hidden name and renamed once whole, so no
// partial file ever bears the final name. That name is free, so nothing
// earlier needs the disk flush a save file makes for each of many images.
QString KVXMLWriter::partPathFor(const QString& path) const
{
    // For "pic.png" this gives ".pic.png.part" in the media folder; as final names differ, the
    // part names do too.
    return QStringLiteral("%1/.%2.part").arg(m_mediaPath, QFileInfo(path).fileName());
}

// Every write is waited for, also after a failed one, so none is left
// running; the caller removes what was written when the export failed.
void KVXMLWriter::finishMediaFiles()
{
    for (const std::unique_ptr<KVXMLMediaFileWrite>& write : m_pendingMedia) {
        QString error;
        if (write->finish(error)) {
            m_writtenFiles.append(write->path());
            continue;
        }
        // Once a write has run out of space, a later error of another kind does not take that
        // back.
        m_ranOutOfSpace = m_ranOutOfSpace || write->ranOutOfSpace();
        fail(error);
    }
    m_pendingMedia.clear();
}

void KVXMLWriter::fail(const QString& reason)
{
    m_failed = true;
    KVLogger::instance()->logError(QStringLiteral("XML export: %1").arg(reason));
}

// Old imports stored whole paths as original names: only a plain last part is used.
QString KVXMLWriter::exportedName(KVMedia* media)
{
    QString original = media->getOriginalMediaName();
    // "C:\pics\a.png" has its last separator at 7, so the name starts at 8: "a.png". Without a
    // separator both searches give -1 and the whole name stays. A path that ends in a separator
    // leaves nothing, and the media name is used instead.
    original = original.mid(std::max(original.lastIndexOf(QLatin1Char('/')), original.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (!original.isEmpty() && KVMedia::isPlainMediaName(original))
        return original;
    return media->getMediaName();
}
