// The LaTeX source of every formula between "\(" and "\)", in text order.
(function () {
    var formulas = [];
    kvHtml.textNodes().forEach(function (node) {
        var pattern = kvHtml.formulaPattern();
        var match;
        while ((match = pattern.exec(node.data)) !== null)
            formulas.push(match[1]);
    });
    return formulas;
})();
