#include "base/output_file.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/run_error.h"

namespace velloquin {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("velloquin-output-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
};

TEST_F(OutputFile, WritesExactlyTheContentAndReplacesAnEarlierFile) {
    const fs::path path = dir / "essay.txt";
    const std::string essay = "Caf\xC3\xA9 line one\nline two";
    write_file_atomically(path.string(), "an older, longer essay that must vanish completely");
    write_file_atomically(path.string(), essay);
    EXPECT_EQ(read_file(path), essay);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputFile, KeepsThePermissionsOfTheFileItReplaces) {
    const fs::path path = dir / "essay.txt";
    std::ofstream(path) << "old";
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write_file_atomically(path.string(), "new");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(OutputFile, WritesThroughASymbolicLink) {
    const fs::path target = dir / "real.txt";
    const fs::path link = dir / "link.txt";
    std::ofstream(target) << "old";
    fs::create_symlink(target, link);
    write_file_atomically(link.string(), "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(target), "new");
}

struct failure_case {
    const char* name;
    std::function<fs::path(const fs::path& dir)> prepare;  // returns the path to write
    write_call writer;                                     // empty: the real write
    const char* reason;
};

TEST_F(OutputFile, AFailedWriteLeavesTheEarlierFileWholeAndNoTemporaryFile) {
    const std::string earlier = "the earlier essay\n";
    const std::vector<failure_case> cases = {
        {"the path is a directory",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             return d / "sub";
         },
         {},
         "it is a directory"},
        {"the disk fills up part-way",
         [&](const fs::path& d) {
             std::ofstream(d / "essay.txt") << earlier;
             return d / "essay.txt";
         },
         [calls = std::make_shared<int>(0)](int fd, const char* data, std::size_t) -> ssize_t {
             if ((*calls)++ == 0) return ::write(fd, data, 3);
             errno = ENOSPC;
             return -1;
         },
         "No space left on device"},
        {"the folder does not exist",
         [](const fs::path& d) { return d / "missing" / "essay.txt"; },
         {},
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.prepare(dir);
        const std::size_t before = entries();
        try {
            if (c.writer) {
                write_file_atomically(path.string(), "the new essay", c.writer);
            } else {
                write_file_atomically(path.string(), "the new essay");
            }
            ADD_FAILURE() << "no error";
        } catch (const run_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("\"" + path.string() + "\""), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_EQ(entries(), before);
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(read_file(path), earlier);
        }
    }
}

// What is not a regular file is never replaced by the essay; a symbolic link
// to a regular file is still followed.
TEST_F(OutputFile, AnExistingPathThatIsNotARegularFileIsRefused) {
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket_path = (dir / "socket").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink(fifo, dir / "link-to-fifo");
    fs::create_symlink(dir / "loop", dir / "loop");

    struct kind_case {
        std::string path;
        std::string reason;
    };
    const std::vector<kind_case> cases = {
        {fifo, "it is a named pipe (FIFO), not a regular file"},
        {"/dev/null", "it is a character device, not a regular file"},
        {(dir / "folder").string(), "it is a directory, not a regular file"},
        {socket_path, "it is a socket, not a regular file"},
        {(dir / "link-to-fifo").string(), "it is a named pipe (FIFO), not a regular file"},
        {(dir / "loop").string(), "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string expected = "cannot write \"" + c.path + "\": " + c.reason;
        for (const auto& attempt : std::vector<std::function<void()>>{
                 [&] { check_output_path(c.path); }, [&] { write_file_atomically(c.path, "essay"); }}) {
            try {
                attempt();
                ADD_FAILURE() << "accepted";
            } catch (const run_error& e) {
                EXPECT_EQ(e.what(), expected);
            }
        }
    }
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    ::close(listener);

    const fs::path target = dir / "real.txt";
    std::ofstream(target) << "old";
    fs::create_symlink(target, dir / "link.txt");
    for (const fs::path& fine : {target, dir / "link.txt", dir / "new.txt"}) {
        EXPECT_NO_THROW(check_output_path(fine.string())) << fine;
    }
}

// A signal that asks the program to end while the essay is written arrives
// once the file is in place, or the temporary file is gone: none is left.
TEST_F(OutputFile, ASignalDuringTheWriteLeavesNoTemporaryFile) {
    struct signal_case {
        const char* name;
        int signal_number;
        bool write_fails;
    };
    for (const auto& c :
         {signal_case{"SIGTERM, written", SIGTERM, false}, signal_case{"SIGINT, written", SIGINT, false},
          signal_case{"SIGHUP, full disk", SIGHUP, true}}) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "essay.txt";
        std::ofstream(path) << "the earlier essay";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // In the middle of the write the process is sent the signal, as
            // `kill` from a shell would send it.
            int calls = 0;
            const write_call interrupted = [&](int fd, const char* data, std::size_t size) -> ssize_t {
                if (calls++ == 0) {
                    ::kill(::getpid(), c.signal_number);
                    ::usleep(50000);
                }
                if (c.write_fails) {
                    errno = ENOSPC;
                    return -1;
                }
                return ::write(fd, data, size);
            };
            try {
                write_file_atomically(path.string(), "the new essay", interrupted);
            } catch (const run_error&) {}
            ::_exit(0);  // not reached: the held signal ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the signal was lost";
        EXPECT_EQ(WTERMSIG(status), c.signal_number);
        EXPECT_EQ(entries(), 1u) << "a temporary file was left";
        EXPECT_EQ(read_file(path), c.write_fails ? "the earlier essay" : "the new essay");
    }
}

// What check_output_path says of `path` ("" when it takes it), run in a child
// process; as root the child first becomes nobody, who cannot write where
// the folder's mode forbids it.
std::string check_as_a_user(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        std::string message;
        try {
            check_output_path(path);
        } catch (const run_error& e) {
            message = e.what();
        }
        const bool written = write_all(fds[1], message) == 0;
        ::_exit(written ? 0 : 4);
    }
    ::close(fds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, got);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "the child failed";
}

// Before a request is paid for, the essay's path is checked as the write
// will meet it: the folder, whether a file can be made in it by whoever runs
// (root included), and the name's length. The check leaves nothing behind.
TEST_F(OutputFile, APathTheEssayCannotReachIsRefusedBeforehand) {
    std::ofstream(dir / "a-file") << "x";
    fs::create_directory(dir / "read-only");
    fs::permissions(dir / "read-only", fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    fs::permissions(dir, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    const std::string long_name = std::string(252, 'n') + ".txt";  // 256 bytes
    struct path_case {
        std::string path;
        std::string reason;
        bool as_a_user = false;  // as nobody when the test runs as root
    };
    std::vector<path_case> cases = {
        {(dir / "missing" / "essay.txt").string(), "the folder \"" + (dir / "missing").string() + "\" does not exist"},
        {(dir / "a-file" / "essay.txt").string(), "\"" + (dir / "a-file").string() + "\" is not a folder"},
        {(dir / "read-only" / "essay.txt").string(),
         "no file can be made in the folder \"" + (dir / "read-only").string() + "\": Permission denied", true},
        {(dir / long_name).string(), "its name is 256 bytes long, more than the 255 its folder allows"},
    };
    // Another user's file in a sticky folder such as /tmp: a file can be
    // made there, but not renamed over that one.
    if (::geteuid() == 0) {
        fs::create_directory(dir / "sticky");
        fs::permissions(dir / "sticky", fs::perms::all | fs::perms::sticky_bit);
        std::ofstream(dir / "sticky" / "essay.txt") << "root's";
        fs::permissions(dir / "sticky" / "essay.txt", fs::perms::all);
        cases.push_back({(dir / "sticky" / "essay.txt").string(),
                         "it is another user's file, in a folder where only its owner may replace it", true});
    }
    // A folder root cannot write either, though access() says it may.
    if (fs::is_directory("/sys") && ::access("/sys", W_OK) == 0) {
        cases.push_back({"/sys/essay.txt", "no file can be made in the folder \"/sys\": Permission denied"});
    }
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string expected = "cannot write \"" + c.path + "\": " + c.reason;
        if (c.as_a_user) {
            EXPECT_EQ(check_as_a_user(c.path), expected);
            continue;
        }
        try {
            check_output_path(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const run_error& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
    EXPECT_EQ(entries(), ::geteuid() == 0 ? 3u : 2u);  // a-file, read-only (sticky) and nothing else
    EXPECT_TRUE(fs::is_empty(dir / "read-only"));
}

// Any name the folder allows takes the essay: the temporary file's name
// beside it is short whatever the essay's is.
TEST_F(OutputFile, EveryNameTheFolderAllowsTakesTheEssay) {
    std::string cjk_title;
    for (int i = 0; i < 80; ++i) cjk_title += "\xE8\xAB\x96";  // 80 characters, 240 bytes
    for (const std::string& name : {std::string(251, 'n') + ".txt", cjk_title + ".txt", std::string("a")}) {
        SCOPED_TRACE(name.size());
        const fs::path path = dir / name;
        EXPECT_NO_THROW(check_output_path(path.string()));
        write_file_atomically(path.string(), "the essay");
        EXPECT_EQ(read_file(path), "the essay");
        fs::remove(path);
    }
    EXPECT_EQ(entries(), 0u);
}

// Root writes into every folder: run as root, the test is skipped, which its
// name says in the ctest output.
TEST_F(OutputFile, AReadOnlyFolderKeepsTheEarlierFile_SkippedAsRootWhoWritesAnywhere) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const fs::path path = dir / "essay.txt";
    std::ofstream(path) << "earlier";
    fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_THROW(write_file_atomically(path.string(), "new"), run_error);
    EXPECT_EQ(read_file(path), "earlier");
}

}  // namespace
}  // namespace velloquin
