#pragma once

// The rows of the stores' unique-title tests whose titles carry "%"
// placeholders: the titles already stored, the title to import and the
// unique title it must get. Columns "stored", "title", "expected".
class KVPercentTitleRows
{
public:
    static void add();
};
