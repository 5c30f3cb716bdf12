// The e-book page. The program puts the book as Base64 text into the hidden
// element "base64dec" and then calls startEpub(); the page starts nothing by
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

function startEpub() {
    var text = document.getElementById("base64dec").textContent;
    if (!text) {
        hideLoader();
        return;
    }
    // Chapter frames stay sandboxed without scripts and pop-ups (the
    // defaults) and load from blob: URLs of this page.
    book = ePub(text, { encoding: "base64" });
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
    book.loaded.navigation.then(function (navigation) {
        addContentsEntries(document.getElementById("contents"), navigation.toc);
    });
    rendition.display();
}

window.addEventListener("DOMContentLoaded", function () {
    sizeViewer();
    document.getElementById("contentsLink").addEventListener("click", toggleContents);
    document.getElementById("previousPage").addEventListener("click", function () { turnPage(false); });
    document.getElementById("nextPage").addEventListener("click", function () { turnPage(true); });
    document.addEventListener("keyup", turnPageByKey);
});
window.addEventListener("resize", sizeViewer);
