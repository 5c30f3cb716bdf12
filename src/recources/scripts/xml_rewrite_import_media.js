// Applies the import's decisions (kvImportDecisions, by position in
// kvImportMedia.elements()): keep, remove, or an image of our own source in
// place of the element, keeping its size; a formula's source has then been
// taken into its medium.
(function (decisions) {
    var elements = kvImportMedia.elements();
    elements.forEach(function (element, index) {
        var decision = decisions[index];
        if (!decision || !element.parentNode)
            return;
        if (decision.remove) {
            element.parentNode.removeChild(element);
            return;
        }
        if (element.localName === "img") {
            element.setAttribute("src", decision.src);
            element.removeAttribute(kvFormulaAttribute);
            return;
        }
        var image = document.createElement("img");
        image.setAttribute("src", decision.src);
        ["width", "height"].forEach(function (size) {
            var value = element.getAttribute(size);
            if (value !== null && value !== "null")
                image.setAttribute(size, value);
        });
        element.parentNode.replaceChild(image, element);
    });
    return kvHtml.serialize();
})(kvImportDecisions);
