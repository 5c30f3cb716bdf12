#pragma once

// The bounds of the lines between the program and its formula helper, for
// both sides: a formula's UTF-8 bytes, an SVG's bytes, and the longest line
// each side reads (fields percent-encoded, so up to three bytes a byte).
struct KVFormulaHelperBounds
{
    static constexpr int MaxFormulaBytes = 64 * 1024;
    static constexpr int MaxSvgBytes = 4 * 1024 * 1024;
    static constexpr int MaxRequestLineBytes = 3 * MaxFormulaBytes + 64;
    static constexpr int MaxAnswerLineBytes = 3 * MaxSvgBytes + 64;
};
