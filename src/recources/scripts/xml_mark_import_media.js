// Describes every media element for the import to decide on, as JSON: no
// markup of the card is parsed outside the page.
JSON.stringify(kvImportMedia.elements().map(function (element) {
    return {
        tag: element.localName,
        src: element.getAttribute("src"),
        data: element.getAttribute("data"),
        type: element.getAttribute("type"),
        width: element.getAttribute("width"),
        height: element.getAttribute("height")
    };
}));
