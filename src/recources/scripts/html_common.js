// Helpers of the card HTML scripts. They run in their own script world over
// the document the processor has just loaded and never leave it.
var kvHtml = {
    // A whole local document comes back whole, a fragment as a fragment.
    serialize: function () {
        var doctype = document.doctype;
        if (!doctype)
            return document.body.innerHTML;
        var declaration = "<!DOCTYPE HTML";
        if (doctype.publicId)
            declaration += " PUBLIC \"" + doctype.publicId + "\"";
        if (doctype.systemId)
            declaration += " \"" + doctype.systemId + "\"";
        return declaration + ">" + document.documentElement.outerHTML;
    },

    copyAttributes: function (from, to, skipped) {
        for (var i = 0; i < from.attributes.length; ++i) {
            var attribute = from.attributes[i];
            if (skipped.indexOf(attribute.name) < 0)
                to.setAttribute(attribute.name, attribute.value);
        }
    },

    textNodes: function () {
        var nodes = [];
        var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null, false);
        while (walker.nextNode())
            nodes.push(walker.currentNode);
        return nodes;
    },

    formulaPattern: function () {
        return /\\\(([\s\S]*?)\\\)/g;
    },

    formulaImages: function () {
        return Array.prototype.slice.call(document.querySelectorAll("img[src^='kvformula_']"));
    },

    formulaName: function (image) {
        return image.getAttribute("src").substring("kvformula_".length).replace(/\.svg$/, "");
    }
};
