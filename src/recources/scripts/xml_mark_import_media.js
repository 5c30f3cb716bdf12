// Describes every media element for the import to decide on, as JSON, in
// texts the page serialiser does not know.
JSON.stringify(kvImportMedia.elements().map(function (element) {
    return {
        tag: element.localName,
        src: element.getAttribute("src"),
        data: element.getAttribute("data"),
        type: element.getAttribute("type"),
        width: element.getAttribute("width"),
        height: element.getAttribute("height"),
        [kvFormulaAttribute]: element.getAttribute(kvFormulaAttribute)
    };
}));
