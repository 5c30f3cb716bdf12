#pragma once

class QWebEngineSettings;

// The settings of our own local pages that show outside content (formulas,
// answers): scripts on, no plugins, no road from local content to the web.
// Depends on Qt alone, so that the formula helper carries the same rule.
class KVLocalPageSettings
{
public:
    static void apply(QWebEngineSettings* web);
};
