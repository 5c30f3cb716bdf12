/*
 * Lets GStreamer read a QIODevice through a source element of its own that answers to "kvdevice"
 * addresses. attach() enters the device in a table and returns an address whose host is the table
 * key; the engine gives that address to the element, which looks the device up again for each size
 * query and each read. release() takes the entry out. One mutex covers the table and the reads, so
 * release() waits for a running read, and later reads no longer find the device.
 */
#include "KVDeviceSource.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

namespace {

const char* const Scheme = "kvdevice";

// The devices the engine may read, by the host part of their address; every
// read happens under the lock, on the engine's streaming thread.
QMutex devicesMutex;
// The pointers are borrowed. A device has to be released before its owner deletes it, or a read
// would follow a dangling pointer.
QHash<QString, QIODevice*> devices;
// Counts up and is never reset, so an address left over from a released device does not lead to a
// newer one.
quint64 lastDeviceId = 0;

QIODevice* deviceOf(const gchar* uri)
{
    return devices.value(QUrl(QString::fromUtf8(uri)).host());
}

struct KVDeviceSrc
{
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent. GObject allocates the memory without running C++ constructors, so the members have
    // to be plain C types.
    GstBaseSrc parent;
    gchar* uri;
};

struct KVDeviceSrcClass
{
    GstBaseSrcClass parentClass;
};

void initUriHandler(gpointer iface, gpointer);

// Generates kv_device_src_get_type() and kv_device_src_parent_class, and expects the functions
// kv_device_src_class_init() and kv_device_src_init() under exactly these names.
G_DEFINE_TYPE_WITH_CODE(KVDeviceSrc, kv_device_src, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, initUriHandler))

GstStaticPadTemplate sourcePad = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

QIODevice* deviceOf(GstBaseSrc* source)
{
    return deviceOf(reinterpret_cast<KVDeviceSrc*>(source)->uri);
}

gboolean deviceSize(GstBaseSrc* source, guint64* size)
{
    QMutexLocker locker(&devicesMutex);
    QIODevice* device = deviceOf(source);
    if (!device)
        return FALSE;
    *size = static_cast<guint64>(device->size());
    return TRUE;
}

gboolean isSeekable(GstBaseSrc*)
{
    return TRUE;
}

// Fills a buffer the base class has allocated. With a device of 10000 bytes, offset 8192 and
// length 4096, the read gives 1808 bytes, the buffer shrinks to 1808 and its end offset becomes
// 10000.
GstFlowReturn fill(GstBaseSrc* source, guint64 offset, guint length, GstBuffer* buffer)
{
    QMutexLocker locker(&devicesMutex);
    QIODevice* device = deviceOf(source);
    if (!device)
        return GST_FLOW_ERROR;
    // Tested before the seek so that reading at or past the end, such as offset 10000 of 10000,
    // ends the stream instead of failing.
    if (static_cast<qint64>(offset) >= device->size())
        return GST_FLOW_EOS;
    if (!device->seek(static_cast<qint64>(offset)))
        return GST_FLOW_ERROR;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE))
        return GST_FLOW_ERROR;
    const qint64 count = device->read(reinterpret_cast<char*>(map.data), length);
    gst_buffer_unmap(buffer, &map);
    // A block that does not decrypt stops playback as a broken file does.
    if (count <= 0)
        return count == 0 ? GST_FLOW_EOS : GST_FLOW_ERROR;
    gst_buffer_resize(buffer, 0, count);
    GST_BUFFER_OFFSET(buffer) = offset;
    GST_BUFFER_OFFSET_END(buffer) = offset + static_cast<guint64>(count);
    return GST_FLOW_OK;
}

void finalize(GObject* object)
{
    g_free(reinterpret_cast<KVDeviceSrc*>(object)->uri);
    // The parent's finalize frees the instance itself, so it has to come last.
    G_OBJECT_CLASS(kv_device_src_parent_class)->finalize(object);
}

void kv_device_src_class_init(KVDeviceSrcClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &sourcePad);
    gst_element_class_set_static_metadata(elementClass, "Device source", "Source/File",
                                          "Reads a stored medium through its device", "Oskerra-Raduzereri");
    GstBaseSrcClass* sourceClass = GST_BASE_SRC_CLASS(klass);
    sourceClass->get_size = deviceSize;
    sourceClass->is_seekable = isSeekable;
    sourceClass->fill = fill;
}

void kv_device_src_init(KVDeviceSrc* self)
{
    self->uri = nullptr;
    // Makes the base class count in bytes, which fill() relies on when it uses the offset as a
    // device position.
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
}

GstURIType uriType(GType)
{
    return GST_URI_SRC;
}

const gchar* const* protocols(GType)
{
    static const gchar* const schemes[] = {Scheme, nullptr};
    return schemes;
}

gchar* uri(GstURIHandler* handler)
{
    // The caller frees the returned string, so it gets a copy; g_strdup() turns null into null.
    return g_strdup(reinterpret_cast<KVDeviceSrc*>(handler)->uri);
}

gboolean setUri(GstURIHandler* handler, const gchar* uri, GError**)
{
    auto* self = reinterpret_cast<KVDeviceSrc*>(handler);
    g_free(self->uri);
    self->uri = g_strdup(uri);
    return TRUE;
}

void initUriHandler(gpointer iface, gpointer)
{
    auto* handler = static_cast<GstURIHandlerInterface*>(iface);
    handler->get_type = uriType;
    handler->get_protocols = protocols;
    handler->get_uri = uri;
    handler->set_uri = setUri;
}

void registerElement()
{
    // A function-local static runs its initialiser once, even when several threads arrive
    // together, so repeated attach() calls register the element a single time.
    static const bool registered = [] {
        gst_init(nullptr, nullptr);
        return gst_element_register(nullptr, "kvdevicesrc", GST_RANK_PRIMARY, kv_device_src_get_type()) == TRUE;
    }();
    Q_UNUSED(registered)
}
}

QUrl KVDeviceSource::attach(QIODevice* device)
{
    registerElement();
    QMutexLocker locker(&devicesMutex);
    const QString id = QStringLiteral("d%1").arg(++lastDeviceId);
    devices.insert(id, device);
    return QUrl(QStringLiteral("%1://%2").arg(QString::fromLatin1(Scheme), id));
}

void KVDeviceSource::release(QIODevice* device)
{
    QMutexLocker locker(&devicesMutex);
    // Searches by value because the caller knows the device and not its key; a device attached
    // twice loses both entries.
    for (auto it = devices.begin(); it != devices.end();) {
        if (it.value() == device)
            it = devices.erase(it);
        else
            ++it;
    }
}
