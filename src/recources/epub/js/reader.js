// The e-book page. The program hands the book over part by part through
// appendBookPart() and then calls startEpub(); the page starts nothing by
// itself.
"use strict";

var book = null;
var rendition = null;

// The menu bar and the margins take 75 pixels of the window.
function viewerHeight() {
    return Math.max(0, window.innerHeight - 75);
}

function sizeViewer() {
    var viewer = document.getElementById("viewer");
    viewer.style.height = viewerHeight() + "px";
    if (rendition)
        rendition.resize(viewer.clientWidth, viewerHeight());
}

function toggleContents(event) {
    event.preventDefault();
    document.getElementById("sidebar").classList.toggle("closed");
}

function turnPage(forward) {
    if (!rendition)
        return;
    if (forward)
        rendition.next();
    else
        rendition.prev();
}

function turnPageByKey(event) {
    if (event.key === "ArrowRight")
        turnPage(true);
    else if (event.key === "ArrowLeft")
        turnPage(false);
}

function addContentsEntries(list, entries) {
    entries.forEach(function (entry) {
        var item = document.createElement("li");
        var link = document.createElement("a");
        link.href = "#";
        link.textContent = entry.label.trim();
        link.addEventListener("click", function (event) {
            event.preventDefault();
            rendition.display(entry.href);
            document.getElementById("sidebar").classList.add("closed");
        });
        item.appendChild(link);
        if (entry.subitems && entry.subitems.length) {
            var sublist = document.createElement("ul");
            addContentsEntries(sublist, entry.subitems);
            item.appendChild(sublist);
        }
        list.appendChild(item);
    });
}

function childElements(element, names) {
    return Array.prototype.filter.call(element.children, function (child) {
        return names.indexOf(child.localName) >= 0;
    });
}

// The entries of a navigation list, each with the lists nested in its item;
// books nest "ul" lists as well as the "ol" lists the format asks for.
function navigationListEntries(list) {
    return childElements(list, ["li"]).map(function (item) {
        var label = childElements(item, ["a", "span"])[0];
        var nested = childElements(item, ["ol", "ul"])[0];
        return {
            label: label ? label.textContent : "",
            href: label ? label.getAttribute("href") || "" : "",
            subitems: nested ? navigationListEntries(nested) : []
        };
    });
}

// The entries below an NCX element, nested as its navigation points are,
// whether or not they carry ids.
function navigationPointEntries(parent) {
    return childElements(parent, ["navPoint"]).map(function (point) {
        var label = childElements(point, ["navLabel"])[0];
        var content = childElements(point, ["content"])[0];
        return {
            label: label ? label.textContent : "",
            href: content ? content.getAttribute("src") || "" : "",
            subitems: navigationPointEntries(point)
        };
    });
}

function contentsNav(contents) {
    var navs = contents.getElementsByTagNameNS("*", "nav");
    for (var i = 0; i < navs.length; ++i) {
        var type = navs[i].getAttributeNS("http://www.idpf.org/2007/ops", "type") || navs[i].getAttribute("epub:type");
        if (type === "toc")
            return navs[i];
    }
    return null;
}

// The book's contents read from its own document, as deep as it nests them;
// null when the document has neither form.
function contentsEntries(contents) {
    var navMap = contents.getElementsByTagNameNS("*", "navMap")[0];
    if (navMap)
        return navigationPointEntries(navMap);
    var nav = contentsNav(contents);
    var list = nav ? childElements(nav, ["ol", "ul"])[0] : null;
    return list ? navigationListEntries(list) : null;
}

function showContents(navigation) {
    var path = book.packaging.navPath || book.packaging.ncxPath;
    var contents = path ? book.load(path) : Promise.resolve(null);
    contents.then(function (parsed) {
        return parsed && typeof parsed === "object" ? contentsEntries(parsed) : null;
    }).catch(function () {
        return null;
    }).then(function (entries) {
        addContentsEntries(document.getElementById("contents"), entries || navigation.toc);
    });
}

// Web links of a chapter would open a new window, which the chapter's
// sandbox refuses; in the chapter's own frame the program sees the click and
// hands the link to the system.
function keepLinksInFrame(contents) {
    var links = contents.document.querySelectorAll("a[target]");
    for (var i = 0; i < links.length; ++i)
        links[i].removeAttribute("target");
}

function hideLoader() {
    var loader = document.getElementById("loader");
    if (loader)
        loader.remove();
}

// The program reads these console lines of this script as the page's report
// that the book cannot be shown; the reason is one of a few fixed words.
var FailureReport = "kv-ebook-failed:";
// No entry of a book unpacks to more than this; past it the archive is refused
// before the reader unpacks it into memory.
var EntryLimit = 256 * 1024 * 1024;
// Nor does the whole book unpack to more than this, so that no opening
// unpacks for long.
var BookLimit = 512 * 1024 * 1024;

function BookRefusal(reason) {
    this.reason = reason;
}

function reportFailure(reason) {
    hideLoader();
    console.error(FailureReport + reason);
}

function failureReason(error) {
    return error instanceof BookRefusal ? error.reason : "book";
}

function declaresTooMuch(entry) {
    return !(entry._data.uncompressedSize <= EntryLimit);
}

function declaredTotal(entries) {
    return entries.reduce(function (total, entry) { return total + entry._data.uncompressedSize; }, 0);
}

// Unpacks one entry without keeping it, and stops as soon as it gives more
// than it declares.
function checkEntrySize(entry) {
    var declared = entry._data.uncompressedSize;
    return new Promise(function (resolve, reject) {
        var unpacked = 0;
        var stream = entry.internalStream("uint8array");
        stream.on("data", function (chunk) {
            unpacked += chunk.length;
            if (unpacked > declared) {
                stream.pause();
                reject(new BookRefusal("entry"));
            }
        });
        stream.on("error", function () { reject(new BookRefusal("archive")); });
        stream.on("end", resolve);
        stream.resume();
    });
}

// The browser's own decoder: the archive library's decoding of Base64 in
// script takes over a second for a book of 20 MB, and the book is read twice.
function bytesOfBase64(text) {
    var binary;
    try {
        binary = atob(text);
    } catch (error) {
        return null;
    }
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; ++i)
        bytes[i] = binary.charCodeAt(i);
    return bytes;
}

// The parts handed over so far, each decoded as it comes: null for a part
// that is no Base64.
var bookParts = [];

function appendBookPart(text) {
    bookParts.push(bytesOfBase64(text));
}

// The parts joined into one array, which takes their place; null when one
// of them was broken.
function takeBook() {
    var parts = bookParts;
    bookParts = [];
    if (parts.some(function (part) { return part === null; }))
        return null;
    var bytes = new Uint8Array(parts.reduce(function (total, part) { return total + part.length; }, 0));
    var offset = 0;
    parts.forEach(function (part) {
        bytes.set(part, offset);
        offset += part.length;
    });
    return bytes;
}

// A book that is no archive, lacks its container or holds an entry too
// large for memory is refused before the reader opens it.
function checkArchive(bytes) {
    if (!bytes)
        return Promise.reject(new BookRefusal("archive"));
    return JSZip.loadAsync(bytes).catch(function () {
        throw new BookRefusal("archive");
    }).then(function (zip) {
        if (!zip.file("META-INF/container.xml"))
            throw new BookRefusal("container");
        var entries = [];
        zip.forEach(function (path, entry) {
            if (!entry.dir)
                entries.push(entry);
        });
        // Declared sizes first: a huge entry is refused before anything is unpacked.
        if (entries.some(declaresTooMuch))
            throw new BookRefusal("entry");
        if (!(declaredTotal(entries) <= BookLimit))
            throw new BookRefusal("total");
        return entries.reduce(function (checked, entry) {
            return checked.then(function () { return checkEntrySize(entry); });
        }, Promise.resolve());
    });
}

function openBook(bytes) {
    // Chapter frames stay sandboxed without scripts and pop-ups (the
    // defaults) and load from blob: URLs of this page.
    book = ePub(bytes.buffer);
    book.on("openFailed", function () { reportFailure("book"); });
    rendition = book.renderTo("viewer", {
        width: "100%",
        height: viewerHeight(),
        method: "blobUrl",
        allowScriptedContent: false,
        allowPopups: false
    });
    rendition.hooks.content.register(keepLinksInFrame);
    rendition.on("keyup", turnPageByKey);
    rendition.on("rendered", hideLoader);
    book.loaded.metadata.then(function (metadata) {
        document.getElementById("bookTitle").textContent = metadata.title || "";
    });
    book.loaded.navigation.then(showContents);
    return rendition.display();
}

function startEpub() {
    var bytes = takeBook();
    if (bytes && bytes.length === 0) {
        hideLoader();
        return;
    }
    checkArchive(bytes).then(function () {
        return openBook(bytes);
    }).catch(function (error) {
        reportFailure(failureReason(error));
    });
}

window.addEventListener("DOMContentLoaded", function () {
    sizeViewer();
    document.getElementById("contentsLink").addEventListener("click", toggleContents);
    document.getElementById("previousPage").addEventListener("click", function () { turnPage(false); });
    document.getElementById("nextPage").addEventListener("click", function () { turnPage(true); });
    document.addEventListener("keyup", turnPageByKey);
});
window.addEventListener("resize", sizeViewer);
