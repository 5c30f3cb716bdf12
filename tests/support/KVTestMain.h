#pragma once

#include <QApplication>
#include <QTest>

#include "KVTestEnvironment.h"

// Runs the tests of one test object: a private home, then a (headless) QApplication.
template <typename TestClass>
int kvRunTests(int argc, char* argv[])
{
    KVTestEnvironment environment;
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    KVTestEnvironment::enableStandardPathsTestMode();
    TestClass testObject;
    return QTest::qExec(&testObject, argc, argv);
}

// Main of every test program.
#define KV_TEST_MAIN(TestClass)                \
    int main(int argc, char* argv[])           \
    {                                          \
        return kvRunTests<TestClass>(argc, argv); \
    }

// Main of a test program whose tests start it again as a child process: with
// "--child" as its first argument it runs childMain(argc, argv) instead of the
// tests, in the environment its parent gave it.
#define KV_TEST_MAIN_WITH_CHILD(TestClass, childMain)        \
    int main(int argc, char* argv[])                         \
    {                                                        \
        if (argc > 1 && qstrcmp(argv[1], "--child") == 0)    \
            return childMain(argc, argv);                    \
        return kvRunTests<TestClass>(argc, argv);            \
    }
