// Our media references become the file names of the exported media files
// (kvExportNames: media name to file name; an unknown medium keeps its bare
// name). Audio and video become object elements, as other producers write them.
// An image of a formula carries its LaTeX source (kvExportFormulas: media
// name to source) in the attribute kvFormulaAttribute.
(function (fileNames, formulas) {
    var prefixes = ["kvimage_", "kvaudio_", "kvvideo_"];
    var images = document.querySelectorAll("img[src^='kvimage_'],img[src^='kvaudio_'],img[src^='kvvideo_']");
    Array.prototype.forEach.call(images, function (image) {
        var source = image.getAttribute("src");
        var prefix = source.substring(0, 8);
        if (prefixes.indexOf(prefix) < 0)
            return;
        var key = source.substring(prefix.length);
        var fileName = Object.prototype.hasOwnProperty.call(fileNames, key) ? fileNames[key] : key;
        if (prefix === "kvimage_") {
            image.setAttribute("src", fileName);
            if (Object.prototype.hasOwnProperty.call(formulas, key))
                image.setAttribute(kvFormulaAttribute, formulas[key]);
            return;
        }
        var object = document.createElement("object");
        object.setAttribute("data", fileName);
        object.setAttribute("width", image.hasAttribute("width") ? image.getAttribute("width") : "null");
        object.setAttribute("height", image.hasAttribute("height") ? image.getAttribute("height") : "null");
        object.setAttribute("type", prefix === "kvaudio_" ? "audio" : "video");
        image.parentNode.replaceChild(object, image);
    });
    return kvHtml.serialize();
})(kvExportNames, kvExportFormulas);
