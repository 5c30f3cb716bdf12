/*
 * Turns a parsed exchange document into business objects, a slice at a time. readFor() repeats
 * readStep() until its time is up or the document ends, and takeRead() then hands the objects
 * over. Lessons and categories are walked child by child through the stack m_frames, while a card
 * is read whole, by recursion, within one step. Media found in attributes and texts gather in
 * m_topLevelMedia and enter the result just before the top-level object they came with. Content
 * that is left out is listed and the reading goes on; a failure is noted in m_readFailure without
 * ending the loop, so it has to be asked for afterwards.
 */
#include "KVXMLReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QVector>

#include <limits>
#include <memory>
#include <stdexcept>

#include <libxml/tree.h>

#include "KVBusinessLogicObject.h"
#include "KVEbookArchive.h"
#include "KVEbookCheck.h"
#include "KVFreshIdText.h"
#include "KVHtmlNesting.h"
#include "KVHtmlPageSerialiser.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMediaService.h"
#include "KVRegularFile.h"
#include "KVXMLFile.h"
#include "KVXMLMediaCopy.h"
#include "KVXMLTextMedia.h"
#include "KVXMLWrapperTypes.h"
#include "KVXML_AnswerInputItem.h"
#include "KVXML_Category.h"
#include "KVXML_FileCard.h"
#include "KVXML_Lesson.h"
#include "KVXML_MCAnswer.h"
#include "KVXML_Media.h"
#include "texts/exchange-xml.h"
#include "texts/media.h"

// In milliseconds, so a single copy may take 1000 seconds, a little under 17 minutes, before it is
// abandoned.
const int KVXMLReader::DefaultCopyTimeout = 1000000;

namespace {

// The attributes the format gives each element, the user ids included;
// anything else in a file would set fields that belong to this database or
// the server (cloud ids, states, references).
const QHash<QString, QStringList>& allowedAttributes()
{
    // Shared by the three card kinds. It stands before the table because the table's initialiser
    // copies it.
    static const QStringList card{QStringLiteral("orderID"), QStringLiteral("userCardID")};
    // The spelling here is the property name that setProperty() gets. Attributes must match it
    // exactly, while applyText() looks an element name up in any case and takes the spelling from
    // here.
    static const QHash<QString, QStringList> allowed{
        {QStringLiteral("Category"), {QStringLiteral("title"), QStringLiteral("userCategoryID")}},
        {QStringLiteral("Lesson"),
         {QStringLiteral("title"), QStringLiteral("orderID"), QStringLiteral("mediaType"),
          QStringLiteral("xmlUniqueMediaName"), QStringLiteral("originalMediaName"), QStringLiteral("userLessonID")}},
        {QStringLiteral("Textfilecard"), card},
        {QStringLiteral("Multiplechoicefilecard"), card},
        {QStringLiteral("Clozefilecard"),
         card + QStringList{QStringLiteral("displayType"), QStringLiteral("pretendPossibleAnswers"),
                            QStringLiteral("casesensitive")}},
        {QStringLiteral("MCAnswer"), {QStringLiteral("correct")}},
        {QStringLiteral("InputAnswer"), {QStringLiteral("answer"), QStringLiteral("uuid"), QStringLiteral("orderID")}}};
    return allowed;
}

// The element an object was made from, which decides what it may take.
QString elementKind(KVBusinessLogicObject* object)
{
    if (qobject_cast<KVCategory*>(object))
        return QStringLiteral("Category");
    if (qobject_cast<KVLesson*>(object))
        return QStringLiteral("Lesson");
    if (qobject_cast<KVMultipleChoiceOption*>(object))
        return QStringLiteral("MCAnswer");
    if (qobject_cast<KVAnswerInputItem*>(object))
        return QStringLiteral("InputAnswer");
    auto* card = qobject_cast<KVFileCard*>(object);
    if (!card)
        return QString();
    // A multiple choice card also answers Textfilecard: both have the same list, so only the cloze
    // card with its extra attributes must be told apart. The card type therefore has to be set
    // before the first attribute is applied.
    return card->getFilecardType() == KVConnection::FilecardTypeCloze ? QStringLiteral("Clozefilecard")
                                                                     : QStringLiteral("Textfilecard");
}

bool isAllowedField(KVBusinessLogicObject* object, const QString& name)
{
    // An object of no known kind gives an empty name, which finds an empty list, so nothing is
    // allowed for it.
    return allowedAttributes().value(elementKind(object)).contains(name);
}

// "false" or "0" in any case is false; anything else is true.
bool flagFromText(const QString& text)
{
    // Blanks around the word do not count: " False " is false. An empty text is true, as is "no".
    const QString trimmed = text.trimmed();
    return trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0 && trimmed != QLatin1String("0");
}

bool isProgramReference(const QString& source)
{
    // A source with one of these beginnings already names something in the program's own form, so
    // an image bearing it is not looked up in the exchange folder. The comparison is case
    // sensitive. sourcePrefix() must produce beginnings from this list, or applyText() would take
    // freshly rewritten images for foreign ones.
    static const QStringList prefixes{QStringLiteral("input_"), QStringLiteral("kvimage_"), QStringLiteral("kvaudio_"),
                                      QStringLiteral("kvvideo_"), QStringLiteral("kvformula_")};
    for (const QString& prefix : prefixes) {
        if (source.startsWith(prefix))
            return true;
    }
    return false;
}

// The sources of an img tag as our page writes it: lower case, plain quoted
// values, at the given place of the text; false for any other form.
bool readPlainImageTag(const QString& html, int& at, QStringList& sources)
{
    static const QRegularExpression attribute(QStringLiteral(" ([a-z-]+)=\"([^\"<>]*)\""));
    static const QRegularExpression tagEnd(QStringLiteral(" ?/?>"));
    if (!html.midRef(at).startsWith(QLatin1String("<img")))
        return false;
    // Steps over "<img" to the blank before the first attribute. For <img src="kvimage_a" /> the
    // loop then takes ' src="kvimage_a"' as an attribute, finds ' />' as the end and leaves the
    // place just behind the tag.
    at += 4;
    for (;;) {
        // Anchored, so the match must begin exactly at this place. Without that, the search would
        // skip over markup it does not understand and report a tag as plain that is not.
        const QRegularExpressionMatch end
            = tagEnd.match(html, at, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
        if (end.hasMatch()) {
            at = end.capturedEnd();
            return true;
        }
        const QRegularExpressionMatch next
            = attribute.match(html, at, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
        if (!next.hasMatch())
            return false;
        // Each src is collected, not just the first, so that the caller can refuse a tag that has
        // two of them.
        if (next.capturedRef(1) == QLatin1String("src"))
            sources << next.captured(2);
        at = next.capturedEnd();
    }
}

bool containsMediaElement(const QString& html)
{
    // A cheap look that spares texts without media the trip through the page. It is deliberately
    // wide, taking any case and blanks after the bracket; a false hit costs time but changes
    // nothing.
    static const QRegularExpression element(QStringLiteral("<\\s*(img|embed|object)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return element.match(html).hasMatch();
}

bool isUuidShaped(const QString& name)
{
    // Plain form without braces, 8-4-4-4-12 hexadecimal digits. The name is used for a file in the
    // media store, and this shape leaves no room for slashes or dots that would lead to another
    // folder.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return uuid.match(name).hasMatch();
}

QString sourcePrefix(KVConnection::KVMediaType type)
{
    switch (type) {
    case KVConnection::KVMediaTypeVideo:
        return QStringLiteral("kvvideo_");
    case KVConnection::KVMediaTypeAudio:
        return QStringLiteral("kvaudio_");
    case KVConnection::KVMediaTypeImage:
        return QStringLiteral("kvimage_");
    default:
        return QString();
    }
}

QString fromXmlText(const xmlChar* text)
{
    // libxml2 keeps its strings in UTF-8. A null pointer gives an empty string, which
    // attributeValue() relies on for an attribute without content.
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

// The name as written, its prefix included: the format has no namespaces.
QString qualifiedName(const xmlChar* name, const xmlNs* ns)
{
    const QString local = fromXmlText(name);
    // An element written as x:Lesson therefore keeps the name "x:Lesson" and is not taken for a
    // Lesson.
    return ns && ns->prefix ? fromXmlText(ns->prefix) + QLatin1Char(':') + local : local;
}

QString elementName(const xmlNode* element)
{
    return qualifiedName(element->name, element->ns);
}

QString attributeValue(const xmlAttr* attribute)
{
    // The usual attribute is one text node and is read in place. Only a value made of several
    // nodes, such as one with entity references, takes the slower way below, where libxml2 joins
    // them into a new string that must be freed with xmlFree().
    const xmlNode* text = attribute->children;
    if (text && !text->next && text->type == XML_TEXT_NODE)
        return fromXmlText(text->content);
    xmlChar* value = xmlNodeListGetString(attribute->doc, attribute->children, 1);
    const QString result = fromXmlText(value);
    xmlFree(value);
    return result;
}

using Attributes = QVector<QPair<QString, QString>>;

// Namespace declarations count as attributes: the format has none, so they are left out like any other.
Attributes attributesOf(const xmlNode* element)
{
    Attributes attributes;
    // libxml2 keeps namespace declarations apart from the other attributes, so walking the
    // properties alone would let them vanish without being reported as dropped.
    for (const xmlNs* declaration = element->nsDef; declaration; declaration = declaration->next) {
        const QString name = declaration->prefix ? QStringLiteral("xmlns:") + fromXmlText(declaration->prefix)
                                                 : QStringLiteral("xmlns");
        attributes.append({name, fromXmlText(declaration->href)});
    }
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next)
        attributes.append({qualifiedName(attribute->name, attribute->ns), attributeValue(attribute)});
    return attributes;
}

}

// The file is not owned and must not be null. It has to outlive the reading, because the frames
// point at nodes of the document it holds.
KVXMLReader::KVXMLReader(QFile* file)
    : m_pFile(file)
    , m_mediaFolder(mediaFolderOf(*file))
    , m_copyTimeout(DefaultCopyTimeout)
    , m_parsed(nullptr, xmlFreeDoc)
{
    init();
}

// For content that is not a file on disk: the media folder cannot be derived from the device, so
// it is given. A closing slash on it is optional.
KVXMLReader::KVXMLReader(QIODevice* device, const QString& path)
    : m_pFile(device)
    , m_mediaFolder(path)
    , m_copyTimeout(DefaultCopyTimeout)
    , m_parsed(nullptr, xmlFreeDoc)
{
    init();
}

// A reading that was not taken whole goes with the reader.
KVXMLReader::~KVXMLReader()
{
    // Only the outermost object is deleted here. A nested lesson was handed to its parent before
    // its frame was pushed, so deleting the inner frames' objects too would free them twice.
    if (!m_frames.isEmpty())
        delete m_frames.first().object;
    qDeleteAll(m_topLevelMedia);
    qDeleteAll(m_read);
}

// A transformed exchange file stands for a result elsewhere; the media lie
// beside the file the user chose.
QString KVXMLReader::mediaFolderOf(const QFile& file)
{
    const auto* exchangeFile = qobject_cast<const KVXMLFile*>(&file);
    return (exchangeFile ? exchangeFile->exchangeFolder() : QFileInfo(file).absolutePath()) + QLatin1Char('/');
}

void KVXMLReader::init()
{
    KVXMLWrapperTypes::registerReaderNames();
    // setFile() runs this again on the same reader, which then keeps the helper it already has.
    if (!m_pTextMedia)
        m_pTextMedia = new KVXMLTextMedia(this);
}

void KVXMLReader::setFile(KVXMLFile* file)
{
    // Must come before the first readFor(): the document is opened once, and a reader that has
    // started does not start again for a new file.
    m_pFile = file;
    m_mediaFolder = mediaFolderOf(*file);
    init();
}

void KVXMLReader::setCopyTimeout(int milliseconds)
{
    // Counts for each medium on its own, not for the whole reading.
    m_copyTimeout = milliseconds;
}

QList<KVBusinessLogicObject*> KVXMLReader::readAll()
{
    // Reads without a pause for the caller. The result does not tell whether something failed;
    // readFailure() does.
    while (!readFor(std::numeric_limits<int>::max())) {
    }
    return takeRead();
}

bool KVXMLReader::readFor(int milliseconds)
{
    // Opening the document, with the parsing of a plain device, comes before the clock starts and
    // is not counted in the slice.
    if (!m_started)
        startReading();
    QElapsedTimer clock;
    clock.start();
    while (!m_done) {
        m_done = readStep();
        // Looked at after the step, so even a slice of 0 milliseconds moves on by one step and a
        // loop around this method always ends. One step may overrun the slice, for instance a card
        // whose media have to be copied.
        if (clock.elapsed() >= milliseconds)
            break;
    }
    return m_done;
}

int KVXMLReader::readThousandths() const
{
    // No steps means either not started, which is 0, or a document without content, which is
    // complete at once.
    if (m_done || m_steps == 0)
        return m_started ? 1000 : 0;
    // 3 of 8 steps give 375. The value stays at 999 until the end is really reached, and the
    // 64-bit product keeps counts above about two million from overflowing an int.
    return int(qMin<qint64>(999, qint64(m_stepsDone) * 1000 / m_steps));
}

QList<KVBusinessLogicObject*> KVXMLReader::takeRead()
{
    QList<KVBusinessLogicObject*> read;
    // The caller owns the objects from here on. The swap leaves the reader an empty list, so its
    // destructor does not delete them and a second call returns nothing.
    read.swap(m_read);
    return read;
}

// An exchange file is read from the document its validation checked, not parsed again.
void KVXMLReader::startReading()
{
    m_started = true;
    auto* exchangeFile = qobject_cast<KVXMLFile*>(m_pFile);
    if (!exchangeFile)
        m_parsed.reset(KVXMLFile::parseContent(m_pFile->readAll()));
    // A document that could not be parsed is null. It leaves no top-level element and no steps, so
    // the first readStep() reports the end and the result is empty.
    const xmlDoc* document = exchangeFile ? exchangeFile->parsedDocument() : m_parsed.get();
    const xmlNode* root = document ? xmlDocGetRootElement(document) : nullptr;
    m_pNextTopLevel = root ? root->children : nullptr;
    m_steps = root ? countSteps(root) : 0;
}

// One top-level element, or one child of the lesson or category being read;
// true at the end of the document.
bool KVXMLReader::readStep()
{
    if (m_frames.isEmpty()) {
        while (m_pNextTopLevel && m_pNextTopLevel->type != XML_ELEMENT_NODE)
            m_pNextTopLevel = m_pNextTopLevel->next;
        if (!m_pNextTopLevel)
            return true;
        const xmlNode* element = m_pNextTopLevel;
        // Moved on before the element is read, so the place is right on each way out of the
        // reading, a refused element included.
        m_pNextTopLevel = element->next;
        ++m_stepsDone;
        readTopLevelElement(element);
        return false;
    }
    // A copy, not a reference: readChild() may push a frame, and the growing vector would move its
    // entries.
    const Frame frame = m_frames.last();
    // All children of this frame are done. The outermost object now joins the result; an inner one
    // already belongs to its parent, so just its node is freed. The frame below goes on with the
    // next call.
    if (!frame.next) {
        m_frames.removeLast();
        if (m_frames.isEmpty())
            finishTopLevelObject(frame.object);
        else
            releaseNode(frame.element);
        return false;
    }
    // Noted before the child is read, because its node, and with it the link to its sibling, may
    // be freed at the end of this step.
    m_frames.last().next = frame.next->next;
    ++m_stepsDone;
    // A child lesson pushes a frame of its own, which makes the stack deeper. Its node is then
    // still needed and is freed later, when that frame has ended.
    const int depth = m_frames.size();
    readChild(frame.next, elementName(frame.element).toLower(), frame.object, m_topLevelMedia, &m_frames);
    // What was read goes from the document at once, so that a large file is
    // not held twice, as nodes and as objects; a lesson goes once it is read.
    if (m_frames.size() == depth)
        releaseNode(frame.next);
    return false;
}

void KVXMLReader::releaseNode(const xmlNode* node)
{
    auto* released = const_cast<xmlNode*>(node);
    // Taken out of the tree first, otherwise the parent and the siblings would keep pointers to
    // freed memory. This consumes the document, also one that belongs to the exchange file, so it
    // can be read only once.
    xmlUnlinkNode(released);
    xmlFreeNode(released);
}

void KVXMLReader::readTopLevelElement(const xmlNode* element)
{
    KVBusinessLogicObject* object = createObject(elementName(element));
    if (!object) {
        qDebug() << "tag <" << elementName(element) << "> failed to convert in object";
        return;
    }
    // cardFor() falls back to this card. Left standing, it would tie a medium in this element's
    // own text to a card of the element before.
    m_pCurrentCard = nullptr;
    const bool frame = isFrameElement(element);
    // Refused when a multimedia lesson has no medium. Its children are then not read, so no media
    // of its cards are copied for nothing.
    if (!(frame ? enterObject(element, object, m_topLevelMedia) : xmlToObject(element, object, m_topLevelMedia))) {
        delete object;
        return;
    }
    if (frame)
        m_frames.append({element, object, element->children});
    else
        finishTopLevelObject(object);
}

void KVXMLReader::finishTopLevelObject(KVBusinessLogicObject* object)
{
    // Media go in front of the object, so whoever walks the list meets a medium before the texts
    // that name it.
    for (KVMedia* medium : qAsConst(m_topLevelMedia))
        m_read.append(medium);
    m_topLevelMedia.clear();
    m_read.append(object);
}

bool KVXMLReader::isFrameElement(const xmlNode* element)
{
    const QString name = elementName(element);
    // Spelt and cased as in createObject(): a frame is pushed only for an element that also became
    // an object.
    return name == QLatin1String("Lesson") || name == QLatin1String("Category");
}

// The steps the reading takes below an element: one a child, and those of the lessons in it.
int KVXMLReader::countSteps(const xmlNode* element)
{
    int steps = 0;
    for (const xmlNode* node = element->children; node; node = node->next) {
        // Text and comments count too, since a frame spends a step on each of its children. A root
        // with one lesson of three cards and no blanks between them gives 1 + 3 = 4. What lies
        // inside a card is not counted, as it is read in the card's own step.
        ++steps;
        if (node->type == XML_ELEMENT_NODE && isFrameElement(node))
            steps += countSteps(node);
    }
    return steps;
}

QStringList KVXMLReader::copiedMediaFiles() const
{
    // Names in the media store, for removing the files when the import fails. Images and e-books
    // are not among them, because they are held as data in their medium.
    return m_copiedMediaFiles;
}

QStringList KVXMLReader::droppedMedia() const
{
    return m_droppedMedia;
}

QStringList KVXMLReader::droppedLessons() const
{
    return m_droppedLessons;
}

QStringList KVXMLReader::droppedAttributes() const
{
    // Attributes appear as "Element/attribute", texts that found no field as the lower-case
    // element name alone.
    return m_droppedAttributes;
}

QString KVXMLReader::readFailure() const
{
    // Empty while nothing has failed. The import must not store what was read when this is set,
    // even though the objects look complete.
    return m_readFailure;
}

QStringList KVXMLReader::foreignImageNames(const QString& html)
{
    // Qt's rich text reader decides here what is an image, not a search in the markup, so odd
    // spellings and character references are resolved the way the editor resolves them.
    QTextDocument document;
    document.setHtml(html);
    QStringList names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            const QString name = format.isImageFormat() ? format.toImageFormat().name() : QString();
            // An image without a name shows nothing and loads nothing.
            if (!name.isEmpty() && !isProgramReference(name))
                names << name;
        }
    }
    return names;
}

// Only an img tag makes an image, its name written plainly or in character
// references. Tags of the page's plain form with one source of ours are
// read alike by every reader; only other forms need the editor's reading.
bool KVXMLReader::mayShowForeignImages(const QString& html)
{
    // A character reference can hide part of a name from the search below. A text with a plain
    // &amp; also comes here, which costs only the full reading.
    if (html.contains(QLatin1Char('&')))
        return true;
    // Searches for the bare word, so that "< IMG" is found as well. It must have "<img" in plain
    // form right around it; even the word "img" in running text answers true and leaves the
    // decision to foreignImageNames().
    for (int at = html.indexOf(QLatin1String("img"), 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(QLatin1String("img"), at, Qt::CaseInsensitive)) {
        QStringList sources;
        int tag = at - 1;
        if (tag < 0 || !readPlainImageTag(html, tag, sources) || sources.size() != 1
            || !isProgramReference(sources.first()))
            return true;
        at = tag;
    }
    return false;
}

KVBusinessLogicObject* KVXMLReader::createObject(const QString& tagName) const
{
    static const QHash<QString, KVConnection::FilecardType> cardTypes{
        {QStringLiteral("Textfilecard"), KVConnection::FilecardTypeText},
        {QStringLiteral("Multiplechoicefilecard"), KVConnection::FilecardTypeMultipleChoice},
        {QStringLiteral("Clozefilecard"), KVConnection::FilecardTypeCloze}};
    if (cardTypes.contains(tagName)) {
        auto* card = new KVXML_FileCard();
        // Set at once, because elementKind() asks for the type when the first attributes are
        // checked. The caller owns the object.
        card->setFilecardType(cardTypes.value(tagName));
        return card;
    }
    if (tagName == QLatin1String("Lesson"))
        return new KVXML_Lesson();
    if (tagName == QLatin1String("Category"))
        return new KVXML_Category();
    if (tagName == QLatin1String("MCAnswer"))
        return new KVXML_MCAnswer();
    if (tagName == QLatin1String("InputAnswer"))
        return new KVXML_AnswerInputItem();
    // No object of its own, as with answer or question: such an element is read as a field of the
    // object around it.
    return nullptr;
}

bool KVXMLReader::xmlToObject(const xmlNode* element, KVBusinessLogicObject* object, QList<KVMedia*>& media)
{
    // Also used for plain elements such as answer, with the surrounding object passed in. The
    // attributes are then checked against that object's list, and the element name below tells
    // applyText() which field the text belongs to.
    if (!enterObject(element, object, media))
        return false;
    const QString name = elementName(element).toLower();
    for (const xmlNode* node = element->children; node; node = node->next)
        readChild(node, name, object, media, nullptr);
    return true;
}

bool KVXMLReader::enterObject(const xmlNode* element, KVBusinessLogicObject* object, QList<KVMedia*>& media)
{
    // Remembered for the answers and input items that follow, whose media belong to the card
    // around them.
    if (auto* card = qobject_cast<KVFileCard*>(object))
        m_pCurrentCard = card;
    return applyAttributes(element, object, media);
}

void KVXMLReader::readChild(const xmlNode* node, const QString& elementName, KVBusinessLogicObject* object,
                            QList<KVMedia*>& media, QVector<Frame>* frames)
{
    if (node->type == XML_CDATA_SECTION_NODE || node->type == XML_TEXT_NODE) {
        const QString text = fromXmlText(node->content);
        // Whitespace between elements is layout; a CDATA section is text as it stands.
        if (node->type == XML_CDATA_SECTION_NODE || !text.trimmed().isEmpty())
            applyText(elementName, text, object, media);
    } else if (node->type == XML_ELEMENT_NODE) {
        // False means the element makes no object, or one that has no place under this parent. Its
        // content is then read as if it belonged to the current object.
        if (!createObjectAndSetToProperty(node, object, media, frames))
            xmlToObject(node, object, media);
    } else {
        qDebug() << "Can't store node <" << fromXmlText(node->name) << ">";
    }
}

bool KVXMLReader::applyAttributes(const xmlNode* element, KVBusinessLogicObject* object, QList<KVMedia*>& media)
{
    // A lesson's medium is named by its own element only, never by one read into it.
    auto* lesson = elementName(element) == QLatin1String("Lesson") ? qobject_cast<KVLesson*>(object) : nullptr;
    QString fileName;
    QString uniqueName;
    bool multimedia = false;
    for (const auto& attribute : attributesOf(element)) {
        const QString& name = attribute.first;
        const QString& value = attribute.second;
        if (!isAllowedField(object, name)) {
            m_droppedAttributes.append(QStringLiteral("%1/%2").arg(elementName(element), name));
            KVLogger::instance()->logWarning(
                QStringLiteral("XML import: attribute %1 of %2 left out").arg(name, elementName(element)));
            continue;
        }
        // The medium of a multimedia lesson is decided once all attributes are read.
        if (lesson && name == QLatin1String("originalMediaName"))
            fileName = value;
        else if (lesson && name == QLatin1String("xmlUniqueMediaName"))
            uniqueName = value;
        else if (lesson && name == QLatin1String("mediaType"))
            multimedia = value == QLatin1String("true");
        else if (name == QLatin1String("casesensitive"))
            object->setProperty("casesensitive", flagFromText(value));
        else if (!object->setProperty(name.toLatin1().constData(), value))
            qDebug() << "Can't store attribue <" << name << "> from tag <" << elementName(element) << ">";
    }
    // Unless mediaType is exactly "true", the two media names are passed over and no file is
    // looked for.
    if (!lesson || !multimedia)
        return true;
    lesson->setMultimediaLesson(true);
    if (readLessonMedium(lesson, fileName, uniqueName, media))
        return true;
    // Without its medium it would be an empty audio lesson.
    m_droppedLessons.append(lesson->getTitle());
    KVLogger::instance()->logWarning(
        QStringLiteral("XML import: the multimedia lesson %1 is left out without its medium").arg(lesson->getTitle()));
    // The caller deletes the lesson and skips its cards; the rest of the file is still read.
    return false;
}

void KVXMLReader::applyText(const QString& elementName, const QString& text, KVBusinessLogicObject* object,
                            QList<KVMedia*>& media)
{
    // Checked before the page or the rich text reader gets the text. The field stays unset, and
    // the recorded failure keeps the import from going through with a gap.
    if (KVHtmlNesting::depth(text) > KVHtmlNesting::MaximumDepth) {
        KVLogger::instance()->logError(
            QStringLiteral("XML import: a text (%1 characters) is nested too deep").arg(text.size()));
        if (m_readFailure.isEmpty())
            m_readFailure = KVLanguageText::ui(KVTextId::XmlImportTextTooDeep).arg(KVHtmlNesting::MaximumDepth);
        return;
    }
    QString converted = text;
    if (!converted.isEmpty())
        convertToKVMediaFormat(converted, object, media);
    // The page and the editor's reader may read a broken text differently.
    if (mayShowForeignImages(converted) && !foreignImageNames(converted).isEmpty())
        failText(converted, "told apart from the editor's reading");
    // A card being read holds its sides: its setters always take the text.
    if (auto* card = qobject_cast<KVFileCard*>(object)) {
        // The setter's return value is dropped on purpose; void(...) lets call and return stand in
        // one statement.
        if (elementName == QLatin1String("answer"))
            return void(card->setAnswer(converted));
        if (elementName == QLatin1String("question"))
            return void(card->setQuestion(converted));
        if (elementName == QLatin1String("crib"))
            return void(card->setCrib(converted));
        if (elementName == QLatin1String("casesensitive"))
            return void(card->setCasesensitive(flagFromText(text)));
    } else if (auto* item = qobject_cast<KVAnswerInputItem*>(object)) {
        // Takes the text as written, not the converted one that questions and answers get.
        if (elementName == QLatin1String("inputanswer"))
            return item->setAnswer(text);
    } else if (auto* option = qobject_cast<KVMultipleChoiceOption*>(object)) {
        if (elementName == QLatin1String("answer"))
            return option->setAnswer(converted);
        if (elementName == QLatin1String("explanation"))
            return option->setExplanation(converted);
    }
    // Any other field may be written as an element as well. The name arrives in lower case, so
    // "userlessonid" finds "userLessonID" in the lesson's list. It is escaped because an XML name
    // may contain a dot, which would match any character.
    const QString property = allowedAttributes().value(elementKind(object)).filter(
        QRegularExpression(QStringLiteral("^%1$").arg(QRegularExpression::escape(elementName)),
                           QRegularExpression::CaseInsensitiveOption)).value(0);
    // setProperty() is also false for a property the class does not declare, so such a text is
    // reported as dropped.
    if (property.isEmpty() || !object->setProperty(property.toLatin1().constData(), text)) {
        m_droppedAttributes.append(elementName);
        KVLogger::instance()->logWarning(QStringLiteral("XML import: text of %1 (%2 characters) left out")
                                             .arg(elementName)
                                             .arg(text.size()));
    }
}

bool KVXMLReader::createObjectAndSetToProperty(const xmlNode* element, KVBusinessLogicObject* parent,
                                               QList<KVMedia*>& media, QVector<Frame>* frames)
{
    const QString tagName = elementName(element);
    QString property = tagName.toLower();
    // The three card tags share one property of the lesson; the kind of card is already held by
    // the object.
    if (property == QLatin1String("multiplechoicefilecard") || property == QLatin1String("textfilecard")
        || property == QLatin1String("clozefilecard"))
        property = QStringLiteral("cards");
    else if (property == QLatin1String("inputanswer"))
        property = QStringLiteral("inputitems");
    std::unique_ptr<KVBusinessLogicObject> object(createObject(tagName));
    // An object the parent does not accept is deleted here by its unique_ptr, before any of its
    // content was read.
    if (!object || !accepts(parent, property, object.get()))
        return false;
    // Only a caller that passes the stack can put a lesson off. Without it, or for a card, the
    // child is read to its end right here.
    const bool readLater = frames && isFrameElement(element);
    const bool kept = readLater ? enterObject(element, object.get(), media) : xmlToObject(element, object.get(), media);
    // Left out as a whole: not read into its parent either.
    if (!kept)
        return true;
    const QVariant child = createVariant(object.get());
    // Each child is handed over in a list of one. A lesson with a frame goes to its parent while
    // still empty and is filled later through the pointer in its frame, so the parent must not
    // delete it meanwhile.
    parent->setProperty(property.toLatin1().constData(), QVariantList{child});
    if (readLater)
        frames->append({element, object.get(), element->children});
    object.release();
    return true;
}

// Decided before the child is read, so media never name a card that is thrown away.
bool KVXMLReader::accepts(KVBusinessLogicObject* parent, const QString& property, KVBusinessLogicObject* child) const
{
    // Lessons may nest in each other. A category fits under no parent, so its tag runs through to
    // the false at the end.
    if (property == QLatin1String("lesson"))
        return qobject_cast<KVXML_Lesson*>(child)
            && (qobject_cast<KVXML_Category*>(parent) || qobject_cast<KVXML_Lesson*>(parent));
    if (property == QLatin1String("cards"))
        return qobject_cast<KVXML_FileCard*>(child) && qobject_cast<KVXML_Lesson*>(parent);
    if (property == QLatin1String("mcanswer"))
        return qobject_cast<KVXML_MCAnswer*>(child) && qobject_cast<KVXML_FileCard*>(parent);
    if (property == QLatin1String("inputitems"))
        return qobject_cast<KVXML_AnswerInputItem*>(child) && qobject_cast<KVXML_FileCard*>(parent);
    return false;
}

QVariant KVXMLReader::createVariant(KVBusinessLogicObject* object) const
{
    // fromValue() stores the static type of the pointer, so the cast to the concrete class decides
    // which type the receiving property finds in the variant.
    if (auto* card = qobject_cast<KVXML_FileCard*>(object))
        return QVariant::fromValue(card);
    if (auto* lesson = qobject_cast<KVXML_Lesson*>(object))
        return QVariant::fromValue(lesson);
    if (auto* category = qobject_cast<KVXML_Category*>(object))
        return QVariant::fromValue(category);
    if (auto* option = qobject_cast<KVXML_MCAnswer*>(object))
        return QVariant::fromValue(option);
    if (auto* item = qobject_cast<KVXML_AnswerInputItem*>(object))
        return QVariant::fromValue(item);
    return QVariant();
}

// Copied first, typed by its extension, stored with the list; false when
// the medium cannot be had.
bool KVXMLReader::readLessonMedium(KVLesson* lesson, const QString& fileName, const QString& uniqueName,
                                   QList<KVMedia*>& media)
{
    const QString path = mediaPathInExchangeFolder(fileName);
    if (path.isEmpty())
        return false;
    KVMediaService classifier(KVMediaService::StoringModeEncrypt);
    bool supported = false;
    KVConnection::KVMediaType type = KVConnection::KVMediaTypeInvalid;
    classifier.checkIfMimetypeIsSupported(supported, type, QFileInfo(path).suffix());
    if (!supported) {
        dropMedium(fileName, "its kind is not supported");
        return false;
    }
    auto medium = std::make_unique<KVXML_Media>();
    // The name from the file is kept only if it has the right shape, was not used earlier in this
    // import and has no file in the store; otherwise it would overwrite or share another medium's
    // file. In the other cases the medium keeps the name it was made with.
    const bool nameFree = isUuidShaped(uniqueName) && !m_copiedMediaFiles.contains(uniqueName)
        && !QFileInfo::exists(classifier.mediaFilePath(uniqueName));
    if (nameFree)
        medium->setMedianame(uniqueName);
    medium->setType(type);
    medium->setOriginalMediaName(QFileInfo(path).fileName());
    const bool held = type == KVConnection::KVMediaTypeEpub ? readBook(path, *medium)
                                                            : copyIntoStore(path, medium->getMediaName());
    if (!held)
        return false;
    // Taken from the medium, not from the attributes, since the unique name may have been replaced
    // above. Set only once the medium is really held.
    lesson->setXMLUniqueMediaName(medium->getMediaName());
    lesson->setOriginalMediaName(medium->getOriginalMediaName());
    lesson->setMultimediaType(type);
    media.append(medium.release());
    return true;
}

// Held in the database as the dialog's import holds a book, after the same check.
bool KVXMLReader::readBook(const QString& path, KVMedia& medium)
{
    const QString fileName = QFileInfo(path).fileName();
    QByteArray book;
    KVEbookArchive::Fault fault = KVEbookArchive::Fault::None;
    switch (KVRegularFile::read(path, KVEbookArchive::MaximumFileBytes, book)) {
    case KVRegularFile::Read::Done:
        fault = KVEbookCheck(book).waitForResult();
        break;
    case KVRegularFile::Read::TooLarge:
        // Put in the terms of the book check, so an oversized file is refused with the same
        // message as a book the check turns down.
        fault = KVEbookArchive::Fault::FileSize;
        break;
    case KVRegularFile::Read::Changed:
        dropMedium(fileName, "the e-book file changed while it was read");
        return false;
    case KVRegularFile::Read::Special:
    case KVRegularFile::Read::Failed:
        dropMedium(fileName, "the e-book file cannot be read");
        return false;
    }
    if (fault != KVEbookArchive::Fault::None) {
        // The temporary string behind qPrintable() lives until the end of this statement, which is
        // long enough for the call but not for keeping the pointer.
        dropMedium(fileName, qPrintable(QStringLiteral("the e-book is refused (%1)").arg(KVEbookArchive::word(fault))));
        return false;
    }
    medium.setData(book);
    return true;
}

QString KVXMLReader::convertToKVMediaFormat(QString& html, KVBusinessLogicObject* object, QList<KVMedia*>& media)
{
    // A text without media elements needs no page.
    if (!containsMediaElement(html))
        return html;
    QJsonArray elements;
    if (!m_pTextMedia->listMedia(html, elements)) {
        failText(html, "read");
        return html;
    }
    // One entry for each listed element, in the same order, because the page matches them by
    // position: null leaves the element alone, src gives it a new source, remove takes it out.
    // Skipping an entry would shift the decisions onto the wrong elements.
    QJsonArray decisions;
    for (const QJsonValue& element : elements) {
        QString source;
        const bool keep = markedElementToSource(element.toObject(), object, media, source);
        if (keep && source.isEmpty())
            decisions.append(QJsonValue::Null);
        else if (keep)
            decisions.append(QJsonObject{{QStringLiteral("src"), source}});
        else
            decisions.append(QJsonObject{{QStringLiteral("remove"), true}});
    }
    QString rewritten;
    // Written into a string of its own, so a failed rewriting leaves the text as it was.
    if (!m_pTextMedia->importText(html, decisions, rewritten)) {
        failText(html, "rewritten");
        return html;
    }
    html = rewritten;
    return html;
}

// False drops the element; true with an empty source keeps it as it is.
bool KVXMLReader::markedElementToSource(const QJsonObject& mark, KVBusinessLogicObject* object,
                                        QList<KVMedia*>& media, QString& source)
{
    const QString tag = mark.value(QStringLiteral("tag")).toString();
    const bool image = tag == QLatin1String("img");
    // An object element names its file in data; img and embed use src.
    const QString name = mark.value(tag == QLatin1String("object") ? QStringLiteral("data") : QStringLiteral("src"))
                             .toString();
    // Holds for images only. Such a name in an embed or object element is looked up as a file like
    // any other.
    if (image && isProgramReference(name))
        return true;
    const QString path = mediaPathInExchangeFolder(name);
    // The reason has already been recorded by the lookup, so nothing is reported here.
    if (path.isEmpty())
        return false;
    KVXML_Media* medium
        = createKVMedia(path, image ? QStringLiteral("image") : mark.value(QStringLiteral("type")).toString(), object);
    if (!medium)
        return false;
    // A formula of the formula dialog: its picture with its source, which the editor opens again.
    if (medium->getType() == KVConnection::KVMediaTypeImage)
        medium->setLatexFormula(mark.value(KVHtmlPageSerialiser::FormulaAttribute).toString());
    // The prefix follows the type that was found, not the tag: an embed of type "image/png"
    // becomes "kvimage_" and the medium's name.
    source = sourcePrefix(medium->getType()) + medium->getMediaName();
    media.append(medium);
    return true;
}

KVXML_Media* KVXMLReader::createKVMedia(const QString& path, const QString& typeText, KVBusinessLogicObject* object)
{
    KVConnection::KVMediaType type = KVConnection::KVMediaTypeInvalid;
    // A part of the text is enough and case does not matter, so "Audio/mpeg" is audio.
    // "application/pdf" or a missing type stays invalid and is dropped by the overload this calls.
    if (typeText.contains(QLatin1String("audio"), Qt::CaseInsensitive))
        type = KVConnection::KVMediaTypeAudio;
    else if (typeText.contains(QLatin1String("video"), Qt::CaseInsensitive))
        type = KVConnection::KVMediaTypeVideo;
    else if (typeText.contains(QLatin1String("image"), Qt::CaseInsensitive))
        type = KVConnection::KVMediaTypeImage;
    return createKVMedia(path, type, object);
}

KVXML_Media* KVXMLReader::createKVMedia(const QString& path, KVConnection::KVMediaType type,
                                        KVBusinessLogicObject* object)
{
    const QString fileName = QFileInfo(path).fileName();
    if (type == KVConnection::KVMediaTypeInvalid) {
        dropMedium(fileName, "its type is neither audio, video nor image");
        return nullptr;
    }
    // Asked before anything is copied, so a medium without a card leaves no file in the store.
    KVFileCard* card = cardFor(object);
    if (!card) {
        qDebug("ERROR: CURRENT FILECARD IS NULL");
        dropMedium(fileName, "it belongs to no card");
        return nullptr;
    }
    std::unique_ptr<KVXML_Media> medium(type == KVConnection::KVMediaTypeImage ? createImageMedia(path)
                                                                             : new KVXML_Media());
    if (!medium)
        return nullptr;
    medium->setType(type);
    medium->setOriginalMediaName(fileName);
    medium->setCard(card);
    // The copy comes last. If it fails, the medium is deleted on return and was never listed or
    // named in a text.
    if (type != KVConnection::KVMediaTypeImage && !copyIntoStore(path, medium->getMediaName()))
        return nullptr;
    return medium.release();
}

KVXML_Media* KVXMLReader::createImageMedia(const QString& path)
{
    const QString fileName = QFileInfo(path).fileName();
    // A format Qt can read but the program has no codec value for is dropped as well. The picture
    // is not decoded and saved again: the bytes of the file are stored as they are.
    const KVMedia::KVImageType codec
        = KVMedia::mapStringToImageCodecEnumValue(QString::fromLatin1(QImageReader(path).format()));
    if (codec == KVMedia::UNKNOWN) {
        dropMedium(fileName, "not supported image format or no file found");
        return nullptr;
    }
    QByteArray bytes;
    if (KVRegularFile::read(path, KVMediaService::MaximumMediaFileSize, bytes) != KVRegularFile::Read::Done) {
        dropMedium(fileName, "the image file cannot be read");
        return nullptr;
    }
    if (bytes.isEmpty()) {
        dropMedium(fileName, "Can't read image");
        return nullptr;
    }
    auto* medium = new KVXML_Media();
    medium->appendMediaFiletype(codec);
    medium->setData(bytes);
    return medium;
}

// A source that cannot be opened is the file's fault and only drops the
// medium; a write that fails is the store's and fails the import.
bool KVXMLReader::copyIntoStore(const QString& path, const QString& mediaName)
{
    const QString fileName = QFileInfo(path).fileName();
    // Once something has failed the import is lost, so no further copy is begun. Otherwise each
    // remaining medium might wait out its whole time limit or run into the same full disk.
    if (!m_readFailure.isEmpty())
        return false;
    auto service = std::make_unique<KVMediaService>(KVMediaService::StoringModeEncrypt);
    try {
        service->setFilenamesAndInitialize(path, mediaName, KVMediaService::DirectoryModeMediaFolder);
    } catch (const std::runtime_error&) {
        qDebug() << "can not load file" << fileName;
        dropMedium(fileName, "it could not be opened");
        return false;
    }
    // Waits in an event loop, so other slots of the program can run here while the reader is in
    // the middle of a step. They must not delete the reader or start another slice.
    if (!KVXMLMediaCopy::run(*service, m_copyTimeout)) {
        // A copy that was abandoned has no error of its own, so an empty one is reported as timed
        // out.
        const QString reason = service->lastCopyError().isEmpty() ? KVLanguageText::ui(KVTextId::MediaCopyTimedOut)
                                                                   : service->lastCopyError();
        m_readFailure =
            service->lastCopyFailureOr(KVLanguageText::ui(KVTextId::MediaCouldNotBeWritten).arg(fileName, reason));
        KVLogger::instance()->logError(
            QStringLiteral("XML import: the medium %1 could not be written: %2").arg(fileName, reason));
        return false;
    }
    // Listed only after the whole copy has succeeded. readLessonMedium() also checks this list, so
    // a later lesson cannot claim the same name.
    m_copiedMediaFiles.append(mediaName);
    return true;
}

KVFileCard* KVXMLReader::cardFor(KVBusinessLogicObject* object) const
{
    auto* card = qobject_cast<KVFileCard*>(object);
    // An answer or input item is no card itself and takes the one being read. The result is null
    // for a text that stands before the first card.
    return card ? card : m_pCurrentCard;
}

// Relative names only, resolved in the exchange folder; the real file (links
// followed) must lie inside it. Other producers' "media/x.png" stays possible.
QString KVXMLReader::mediaPathInExchangeFolder(const QString& name)
{
    // A leading backslash is tested separately because it begins a Windows path, which
    // isAbsolutePath() need not recognise on other platforms. Names with ".." pass here and are
    // settled by the resolved path below.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('\\'))) {
        dropMedium(name, "it is not a name inside the exchange folder");
        return QString();
    }
    const QString folder = QFileInfo(m_mediaFolder).canonicalFilePath();
    const QFileInfo file(m_mediaFolder + QLatin1Char('/') + name);
    const QString canonical = file.canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist. The kind is checked because
    // opening a FIFO could block the reading for good.
    if (folder.isEmpty() || canonical.isEmpty() || KVRegularFile::kindOf(canonical) != KVRegularFile::Kind::Regular) {
        dropMedium(name, "no such file");
        return QString();
    }
    // The slash makes the folder match as a whole: with /data/ex, the file /data/ex2/a.png is
    // refused although it begins with the same letters. "../b.png" has become /data/b.png by now
    // and is refused too.
    if (!canonical.startsWith(folder + QLatin1Char('/'))) {
        dropMedium(name, "it lies outside the exchange folder");
        return QString();
    }
    // The resolved path is returned, so the later steps open the file that was checked and not the
    // name as written.
    return canonical;
}

void KVXMLReader::dropMedium(const QString& name, const char* reason)
{
    // Leaves a note and a warning but no failure: the import goes on without this medium, unlike
    // after failText().
    m_droppedMedia.append(name);
    KVLogger::instance()->logWarning(
        QStringLiteral("XML import: the medium %1 is left out: %2").arg(name, QString::fromLatin1(reason)));
}

// Kept as written, the text would name files the import refused.
void KVXMLReader::failText(const QString& html, const char* step)
{
    // Logs the length and not the text, which keeps card contents out of the log.
    KVLogger::instance()->logError(QStringLiteral("XML import: the media of a text (%1 characters) could not be %2")
                                       .arg(html.size())
                                       .arg(QString::fromLatin1(step)));
    // The first failure stays, since later ones may merely follow from it.
    if (m_readFailure.isEmpty())
        m_readFailure = KVLanguageText::ui(KVTextId::XmlImportTextMediaUnread);
}
