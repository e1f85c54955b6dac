#pragma once
// Running test code in forked children: a second process that shares the
// stores, or a user without rights (tests run as root, which chmod does not
// stop). Child results come back as exit codes; a child never returns into
// the test runner.
#include <functional>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Starts body in a child; returns its pid.
inline pid_t startChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

// Waits for the child and returns its exit code (-1 when it did not exit).
inline int waitChild(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline int runInChild(const std::function<int()>& body) { return waitChild(startChild(body)); }

// Runs body in a child under an unprivileged user when the tests run as
// root, so that file modes apply; in-process otherwise. Returns body's
// result, or 99 when the child could not drop its rights.
inline int runWithoutRoot(const std::function<int()>& body) {
    if (::geteuid() != 0) return body();
    return runInChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 99;
        return body();
    });
}

}  // namespace testsupport
