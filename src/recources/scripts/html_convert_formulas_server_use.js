// convert(names, formulas): every image of a listed formula medium becomes
// its formula text.
var convert = function (names, formulas) {
    kvHtml.formulaImages().forEach(function (image) {
        var index = names.indexOf(kvHtml.formulaName(image));
        if (index >= 0)
            image.parentNode.replaceChild(document.createTextNode(formulas[index]), image);
    });
    return kvHtml.serialize();
};
