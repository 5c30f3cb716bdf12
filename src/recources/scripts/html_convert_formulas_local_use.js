// convert(formulas, names, widths, heights): the n-th listed formula, where it
// stands in the text, becomes the image of the n-th medium. Formulas that are
// not listed stay text.
var convert = function (formulas, names, widths, heights) {
    var next = 0;
    kvHtml.textNodes().forEach(function (node) {
        var text = node.data;
        var pattern = kvHtml.formulaPattern();
        var fragment = document.createDocumentFragment();
        var done = 0;
        var match;
        while ((match = pattern.exec(text)) !== null) {
            if (next >= formulas.length || match[0] !== formulas[next])
                continue;
            fragment.appendChild(document.createTextNode(text.substring(done, match.index)));
            var image = document.createElement("img");
            image.setAttribute("src", "kvformula_" + names[next]);
            image.setAttribute("width", String(widths[next]));
            image.setAttribute("height", String(heights[next]));
            fragment.appendChild(image);
            done = match.index + match[0].length;
            ++next;
        }
        if (done === 0)
            return;
        fragment.appendChild(document.createTextNode(text.substring(done)));
        node.parentNode.replaceChild(fragment, node);
    });
    return kvHtml.serialize();
};
