// Marks a vocabulary side: its outer div carries data-vocab="true".
(function () {
    var body = document.body;
    var outer = body.firstElementChild;
    var single = outer && outer === body.lastElementChild && outer.tagName === "DIV"
        && body.textContent.trim() === outer.textContent.trim();
    if (!single) {
        outer = document.createElement("div");
        while (body.firstChild)
            outer.appendChild(body.firstChild);
        body.appendChild(outer);
    }
    outer.setAttribute("data-vocab", "true");
    return kvHtml.serialize();
})();
