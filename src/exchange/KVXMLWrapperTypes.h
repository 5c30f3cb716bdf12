#pragma once

// The names under which the wrapper pointer types travel in variants.
class KVXMLWrapperTypes
{
public:
    // Category, lesson, both card names and medium.
    static void registerReaderNames();
    // The reader's names plus option and gap.
    static void registerWriterNames();
};
