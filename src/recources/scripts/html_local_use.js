// Cloze gaps to the local form: <input data-uuid="UUID" value="answer">
// becomes the gap image "input_" + UUID + "_" + answer.
(function () {
    var inputs = Array.prototype.slice.call(document.querySelectorAll("input[data-uuid]"));
    inputs.forEach(function (input) {
        var image = document.createElement("img");
        image.setAttribute("src", "input_" + input.getAttribute("data-uuid") + "_" + (input.getAttribute("value") || ""));
        kvHtml.copyAttributes(input, image, ["src", "type", "data-uuid", "value"]);
        input.parentNode.replaceChild(image, input);
    });
    return kvHtml.serialize();
})();
