// Cloze gaps to the server form: the gap image "input_" + UUID + "_" + answer
// becomes <input type="text" data-uuid="UUID" value="answer">, keeping the
// image's other attributes.
(function () {
    var prefix = "input_";
    var images = Array.prototype.slice.call(document.querySelectorAll("img[src^='" + prefix + "']"));
    images.forEach(function (image) {
        var reference = image.getAttribute("src").substring(prefix.length);
        var separator = reference.indexOf("_");
        if (separator < 0)
            return;
        var input = document.createElement("input");
        input.setAttribute("type", "text");
        input.setAttribute("data-uuid", reference.substring(0, separator));
        input.setAttribute("value", reference.substring(separator + 1));
        kvHtml.copyAttributes(image, input, ["src", "type", "data-uuid", "value"]);
        image.parentNode.replaceChild(input, image);
    });
    return document.body.outerHTML;
})();
