// Removes the vocabulary marking again.
(function () {
    var marked = Array.prototype.slice.call(document.querySelectorAll("[data-vocab]"));
    marked.forEach(function (element) {
        element.removeAttribute("data-vocab");
    });
    return kvHtml.serialize();
})();
