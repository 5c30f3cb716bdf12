// The media elements of an exchange text in the order the import numbers
// them: images and embeds in document order, then objects.
var kvImportMedia = {
    elements: function () {
        var first = Array.prototype.slice.call(document.querySelectorAll("img,embed"));
        return first.concat(Array.prototype.slice.call(document.querySelectorAll("object")));
    }
};
