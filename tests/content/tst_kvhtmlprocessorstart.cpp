#include <QDir>
#include <QFile>
#include <QTest>

#include "KVHtmlProcessor.h"
#include "KVTestMain.h"

namespace {
// Whether this process has started a web engine helper process.
bool webEngineProcessRunning()
{
    const QString ownId = QString::number(QCoreApplication::applicationPid());
    for (const QString& id : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read from its end.
        const QByteArray line = stat.readAll();
        const int nameEnd = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
        const QByteArray name = line.mid(line.indexOf('(') + 1, nameEnd - line.indexOf('(') - 1);
        if (fields.size() > 1 && fields.at(1) == ownId.toLatin1() && name.startsWith("QtWebEngine"))
            return true;
    }
    return false;
}
}

// The start-up creates the HTML processor; its web parts wait for the first
// conversion that needs a page.
class TestKVHtmlProcessorStart : public QObject
{
    Q_OBJECT

private slots:
    void webPartsAreMadeOnFirstUse();
};

void TestKVHtmlProcessorStart::webPartsAreMadeOnFirstUse()
{
    KVHtmlProcessor* processor = KVHtmlProcessor::instance();
    processor->setWaitTimeout(60000);
    QString plain = QStringLiteral("<p>Text</p>");
    processor->replaceBodyWithDiv(plain);
    QVERIFY(!webEngineProcessRunning());
    QString html = QStringLiteral("<div><p style=\"font-size:12pt\">Text</p></div>");
    QVERIFY(processor->correctFontSize(html));
    QVERIFY(webEngineProcessRunning());
    KVHtmlProcessor::destroy();
}

KV_TEST_MAIN(TestKVHtmlProcessorStart)
#include "tst_kvhtmlprocessorstart.moc"
