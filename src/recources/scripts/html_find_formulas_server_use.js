// The media name, without ".svg", of every formula image, in text order.
(function () {
    return kvHtml.formulaImages().map(kvHtml.formulaName);
})();
