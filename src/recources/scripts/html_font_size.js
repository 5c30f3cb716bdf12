// Font sizes in units the editor does not write (em, %, keywords) become
// points, from the size the page computes for them.
(function () {
    var elements = Array.prototype.slice.call(document.querySelectorAll("[style*='font-size']"));
    elements.forEach(function (element) {
        var size = element.style.fontSize;
        if (!size || /(pt|px)$/.test(size))
            return;
        var pixels = parseFloat(window.getComputedStyle(element).fontSize);
        if (!(pixels > 0))
            return;
        element.style.fontSize = (Math.round(pixels * 0.75 * 2) / 2) + "pt";
    });
    return kvHtml.serialize();
})();
