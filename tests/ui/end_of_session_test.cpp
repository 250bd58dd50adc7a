// The end of the desktop session (SIGTERM, SIGHUP, or Ctrl-C's SIGINT in the terminal
// that started the window) seen from a copy of the running program: the window closes
// as usual, but a join under way does not hold the session up: the program stops at
// once and leaves no file behind. A join whose output is being given its name
// finishes first.
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "app/end_of_session.h"
#include "files/atomic_file.h"
#include "files/pending_files.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"
#include "ui_test_support.h"

namespace {

using tessera::AtomicFile;

// How a copy of this process running `child` ended: its exit status, -1 for a signal.
int exitStatusOf(const std::function<void()>& child)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        child();
        ::_exit(99);  // the signal did not end it
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void closeWindow()
{
    ::_exit(0);
}

}  // namespace

class EndOfSessionTest : public QObject {
    Q_OBJECT

private slots:
    void withoutAJoinTheWindowCloses()
    {
        const int status = exitStatusOf([] {
            tessera::watchEndOfSession(qApp, closeWindow);
            std::raise(SIGTERM);
            QTest::qWait(60000);  // the event loop runs until the window closes
        });
        QCOMPARE(status, 0);
    }

    void aJoinUnderWayIsGivenUpAtOnce_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void aJoinUnderWayIsGivenUpAtOnce()
    {
        QFETCH(int, signal);
        tessera::testkit::TempDir dir;
        const auto out = dir.file("out.bmp");
        const std::vector<std::uint8_t> old{'o', 'l', 'd'};
        tessera::testkit::writeFile(out, old);
        const int status = exitStatusOf([&] {
            tessera::watchEndOfSession(qApp, closeWindow);
            AtomicFile output(out, AtomicFile::Replace::Allowed);  // what a join writes into
            output.write(std::vector<std::uint8_t>(4096, 'n'));
            std::raise(signal);  // the join holds the event loop: nothing else runs now
        });
        QCOMPARE(status, 128 + signal);
        QCOMPARE(tessera::testkit::namesIn(dir.path()), std::vector<std::string>{"out.bmp"});
        QCOMPARE(tessera::testkit::readFile(out), old);
    }

    // A signal that comes while the output is given its name: the output is in place
    // and complete, and the window then closes as usual, with code 0.
    void aSignalDuringTheCommitWaitsForIt()
    {
        tessera::testkit::TempDir dir;
        const auto out = dir.file("out.bmp");
        tessera::testkit::writeFile(out, {'o', 'l', 'd'});
        const std::vector<std::uint8_t> joined(4096, 'n');
        const int status = exitStatusOf([&] {
            tessera::watchEndOfSession(qApp, closeWindow);
            AtomicFile output(out, AtomicFile::Replace::Allowed);
            output.write(joined);
            {
                tessera::CommitSection commit;  // as AtomicFile::commit holds it
                std::raise(SIGINT);
                output.commit();
                commit.succeeded();
            }
            QTest::qWait(60000);  // the event loop runs until the window closes
        });
        QCOMPARE(status, 0);
        QCOMPARE(tessera::testkit::namesIn(dir.path()), std::vector<std::string>{"out.bmp"});
        QCOMPARE(tessera::testkit::readFile(out), joined);
    }
};

TESSERA_UI_TEST_MAIN(EndOfSessionTest)
#include "end_of_session_test.moc"
