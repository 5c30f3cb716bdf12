#pragma once

#include <QApplication>
#include <QTest>

#include "KVTestEnvironment.h"

// Main of every test program: a private home, then a (headless) QApplication.
#define KV_TEST_MAIN(TestClass)                                   \
    int main(int argc, char* argv[])                              \
    {                                                             \
        KVTestEnvironment environment;                            \
        QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);   \
        QApplication application(argc, argv);                     \
        KVTestEnvironment::enableStandardPathsTestMode();         \
        TestClass testObject;                                     \
        return QTest::qExec(&testObject, argc, argv);             \
    }
